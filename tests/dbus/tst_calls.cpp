// What a call carries over D-Bus (echoserver.h serves the echo objects): the
// channel calls take, values and references in both directions, failures
// with their number and description, malformed messages, and a property's
// object called in one go.
#include "echoserver.h"
#include "transport_cases.h"

#include "automation/error.h"
#include "automation/qt/convert.h"

#include <QDBusMessage>
#include <QStringList>
#include <QTest>

#include <mutex>

using namespace automation;
using namespace testing;

// Works on the objects the base class sets up: `echo` is the remote object, `served` records what
// the serving side was asked, and heldByMe() counts the objects this program holds. The global
// data column `channel` makes each test function run once for each way of travelling, over a
// private channel and over the bus, so an expectation that differs between the two has to fetch
// it.
class TestCalls : public TransportTest {
    Q_OBJECT

private slots:
    void callsTakeTheChannelWhereOneIsOffered()
    {
        QFETCH_GLOBAL(bool, channel);
        // Polled, as the count need not be right at the first look; the later counts are compared
        // at once.
        QTRY_COMPARE(channelCount(), channel ? 1 : 0);
        QCOMPARE(heldByMe(), 1); // the program's own either way
        // More objects share the one channel.
        Object more = create();
        // Each object handed to the program counts by itself: echo, more and child make the 3 held
        // below, while the number of channels stays as it was.
        Object child = more.getObject(u"Child");
        QCOMPARE(channelCount(), channel ? 1 : 0);
        QCOMPARE(heldByMe(), 3);
    }

    void valuesKeepTheirType_data()
    {
        QTest::addColumn<Variant>("value");
        // The rows come from the shared case table, so a value added there is tried here without a
        // change to this test.
        for (const auto &c : cases::valueCases())
            QTest::newRow(c.name) << c.value;
    }

    void valuesKeepTheirType()
    {
        QFETCH(Variant, value);
        // Type and value are compared apart, so that a value which comes back equal but as another
        // type is noticed by its type.
        const Variant back = echo.call(u"Echo", value);
        QCOMPARE(back.type(), value.type());
        QVERIFY2(back == value, back.debugString().c_str());
        // And on the way in: the object sees the type the caller passed.
        const Variant types = echo.call(u"ArgTypes", value);
        // ArgTypes answers one letter for each argument, 'A' plus the number of its VarType: a
        // type numbered 2 would read as "C".
        QCOMPARE(types.asText(), std::u16string(1, char16_t(u'A' + int(value.type()))));
    }

    void callKindReachesTheObject()
    {
        // Kind answers with the kind of call that reached it, so the same member name gives two
        // numbers depending on how it is asked. The callId line names its member by number instead
        // of by name, and member 4 answers 40.
        QCOMPARE(echo.call(u"Kind").asInt16(), std::int16_t(CallKind::Method));
        QCOMPARE(echo.get(u"Kind").asInt16(), std::int16_t(CallKind::PropertyGet));
        QCOMPARE(echo.callId(4).asInt32(), 40);
    }

    void referencesComeBackUpdated()
    {
        std::int16_t n = 21;
        std::u16string t = u"hey";
        std::vector<std::int16_t> ns{1, 2};
        std::vector<std::u16string> ts{u"a"};
        // Four letters in argument order, each 'A' plus the type's number. They show that the
        // object sees reference types here, not the plain types of the values behind them.
        QCOMPARE(
            echo.call(u"ArgTypes", Ref(n), Ref(t), Ref(ns), Ref(ts)).asText(),
            (std::u16string{char16_t(u'A' + int(VarType::Int16Ref)), char16_t(u'A' + int(VarType::TextRef)),
                            char16_t(u'A' + int(VarType::Int16ArrayRef)),
                            char16_t(u'A' + int(VarType::TextArrayRef))}));
        // Twice doubles the number, adds "!" to the text, 7 to the numbers and "z" to the texts.
        // The copies are passed, so that the case's own values remain to work out the expected
        // ones. The product is compared as an int: a case number whose double does not fit 16 bits
        // could not match.
        for (const auto &c : cases::referenceCases()) {
            std::int16_t n2 = c.number;
            std::u16string t2 = c.text;
            std::vector<std::int16_t> ns2 = c.numbers;
            std::vector<std::u16string> ts2 = c.texts;
            echo.call(u"Twice", Ref(n2), Ref(t2), Ref(ns2), Ref(ts2));
            auto numbers = c.numbers;
            numbers.push_back(7);
            auto texts = c.texts;
            texts.push_back(u"z");
            QVERIFY2(n2 == c.number * 2 && t2 == c.text + u"!" && ns2 == numbers && ts2 == texts, c.name);
        }
        echo.call(u"Twice", Ref(n), Ref(t), Ref(ns), Ref(ts));
        // 21 doubled. The next call passes n again, so it has to hold 42 by now.
        QCOMPARE(n, std::int16_t(42));
        // A reference returned as the result reads as its value.
        const Variant r = echo.call(u"Echo", Ref(n));
        // Int16 and not Int16Ref: the caller gets a value of its own, not a reference to n.
        QCOMPARE(r.type(), VarType::Int16);
        QCOMPARE(r.asInt16(), std::int16_t(42));
    }

    void failuresCarryNumberAndDescription_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("description");
        for (const auto &c : cases::failureCases())
            QTest::newRow(c.name) << int(c.number) << QString::fromStdU16String(c.description);
    }

    void failuresCarryNumberAndDescription()
    {
        QFETCH(int, number);
        QFETCH(QString, description);
        QString got;
        // errorOf gives the number of the failure the function raised, or 0 when it raised none,
        // and puts the description in its second argument. Fail raises just what it is passed, so
        // both can be compared with the row.
        QCOMPARE(errorOf([&] { echo.call(u"Fail", I4(number), Text(us(description))); }, &got), number);
        QCOMPARE(got, description);
        QString plain;
        // Throw is passed no number. Its failure arrives as err::Exception, with the original
        // message still inside the description.
        QCOMPARE(errorOf([&] { echo.call(u"Throw"); }, &plain), err::Exception);
        QVERIFY(plain.contains(QStringLiteral("plain failure")));
    }

    void everyFailureIsAnErrorReply_data()
    {
        QTest::addColumn<QString>("member");
        // Passed to every member, though only the last row depends on it. There it asks for a text
        // of maxReplyBytes / 2 UTF-16 units: at two bytes each they use up the limit alone, and
        // the type tag and length before them take the reply past it.
        QTest::addColumn<int>("argument");
        QTest::addColumn<int>("number");
        QTest::newRow("out of memory") << QStringLiteral("Exhaust") << 0 << int(err::OutOfMemory);
        QTest::newRow("not an exception") << QStringLiteral("ThrowAnything") << 0 << int(err::Unexpected);
        // Past what one D-Bus array holds: no message can carry the reply.
        QTest::newRow("a reply too large for D-Bus")
            << QStringLiteral("Text") << int(dbus::ObjectExporter::maxReplyBytes / 2)
            << int(err::OutOfMemory);
    }

    void everyFailureIsAnErrorReply()
    {
        QFETCH(QString, member);
        QFETCH(int, argument);
        QFETCH(int, number);
        QString description;
        QCOMPARE(errorOf([&] { echo.call(us(member), I4(argument)); }, &description), number);
        QVERIFY(!description.isEmpty());
        // Answered, not timed out, and still serving.
        QVERIFY(!description.contains(QStringLiteral("in time")));
        QCOMPARE(echo.call(u"Echo", I2(3)).asInt16(), std::int16_t(3));
    }

    // A call on the object a property gives, that object serving that call
    // only: the same calls in the same order, the same result or failure (the
    // first call's that fails, nothing after it), as the two calls made
    // apart; on a channel they travel as one message, on the bus (an older
    // contact manager) as two.
    void chainsMakeTheCallsOfTwo_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QStringList>("calls"); // what the serving side is asked, in order
        QTest::addColumn<int>("number");        // the failure's; 0: the call's result comes back
        auto row = [](const char *name, const char *property, const char *member, const QStringList &calls,
                      int number) {
            QTest::newRow(name) << QString::fromLatin1(property) << QString::fromLatin1(member) << calls
                                << number;
        };
        row("both go through", "Child", "Echo", {"Child", "Echo"}, 0);
        // Echo is missing from the list: once the property has failed, the serving side must not
        // be asked for the member.
        row("the property fails", "Broken", "Echo", {"Broken"}, 1234);
        // Both runs pass 5678 as the first argument. Fail raises it as its number, and Echo gives
        // it back as the result in the first row.
        row("the call fails", "Child", "Fail", {"Child", "Fail"}, 5678);
        // Reading the property succeeds here and in the next row. The failure comes from what it
        // gave, no object at all or a value that is not one, before the member is asked for.
        row("the property gives nothing", "Nothing", "Echo", {"Nothing"}, err::ObjectNotSet);
        row("the property gives no object", "Kind", "Echo", {"Kind"}, err::DispTypeMismatch);
        // The name is expected in the list although no such member exists: a request is recorded
        // even when it is then refused.
        row("no such property", "Nowhere", "Echo", {"Nowhere"}, err::UnknownName);
    }

    void chainsMakeTheCallsOfTwo()
    {
        QFETCH_GLOBAL(bool, channel);
        QFETCH(QString, property);
        QFETCH(QString, member);
        QFETCH(QStringList, calls);
        QFETCH(int, number);
        const std::u16string p = us(property), m = us(member);
        // What one run showed. The number stays 0 and the result stays a default Variant unless
        // the run sets them.
        struct Outcome {
            int number = 0;
            QString description;
            Variant result;
            QStringList calls;
            int messages = 0;
        };
        auto run = [&](bool chained) {
            Outcome o;
            // Emptied before each run, or the second would also list and count the calls of the
            // first.
            served.clear();
            o.number = errorOf(
                [&] {
                    // via() keeps the property's name for the call to come, while getObject()
                    // fetches the object first. The object is a temporary either way, let go when
                    // the statement ends.
                    o.result = chained ? echo.via(p).call(m, I4(5678), Text(u"The call failed."))
                                       : echo.getObject(p).call(m, I4(5678), Text(u"The call failed."));
                },
                &o.description);
            // The serving side fills the record, so it is copied under its mutex.
            std::lock_guard lock(served.mutex);
            o.calls = served.members;
            o.messages = served.messages;
            return o;
        };
        // The plain two calls come first and are checked against the row. They then serve as the
        // measure for the chained run, whose description has no column of its own.
        const Outcome apart = run(false);
        const Outcome chained = run(true);
        QCOMPARE(apart.calls, calls);
        QCOMPARE(apart.number, number);
        QCOMPARE(chained.calls, calls);
        QCOMPARE(chained.number, number);
        QCOMPARE(chained.description, apart.description);
        // A failed run never assigned its result, so there is nothing to compare.
        if (number == 0) {
            QCOMPARE(chained.result.type(), VarType::Int32);
            QCOMPARE(chained.result.asInt32(), 5678);
        }
        // One message for each member asked. When both calls go through that is 2 apart, and 1
        // chained on a channel or 2 on the bus; when the property fails it is 1 in every case.
        QCOMPARE(apart.messages, int(calls.size()));
        QCOMPARE(chained.messages, channel ? 1 : int(calls.size()));
        // The object the property gave is let go: none is left behind.
        QTRY_COMPARE(heldByMe(), 1);
        // Only echo is left on both sides. The count is polled because letting go need not have
        // reached the serving side when the call returns.
        QTRY_COMPARE(liveObjects.load(), 1);
    }

    // By-reference arguments come back through a chain as through a call.
    void chainsBringReferencesBack()
    {
        std::int16_t n = 21;
        std::u16string t = u"hey";
        std::vector<std::int16_t> ns{1};
        // Left empty on purpose: an array without elements has to travel through the chain too,
        // and comes back with the one "z".
        std::vector<std::u16string> ts;
        echo.via(u"Child").call(u"Twice", Ref(n), Ref(t), Ref(ns), Ref(ts));
        QCOMPARE(n, std::int16_t(42));
        QCOMPARE(t, std::u16string(u"hey!"));
        QCOMPARE(ns, (std::vector<std::int16_t>{1, 7}));
        QCOMPARE(ts, std::vector<std::u16string>{u"z"});
    }

    void creationFailures()
    {
        // The service is there but does not know the class. Below, no service has the name, and
        // the caller gets the same number for both.
        QCOMPARE(errorOf([&] { dbus::createRemote(bus, server->name, QStringLiteral("test.Unknown")); }),
                 err::CannotCreateObject);
        QCOMPARE(errorOf([&] {
                     dbus::createRemote(bus, QStringLiteral("example.quorvane.Nobody"),
                                        QStringLiteral("test.Echo"));
                 }),
                 err::CannotCreateObject);
    }

    void malformedMessagesGetErrors_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<int>("number");
        // Copies the number as it lies in memory, so the payloads are in the byte order of the
        // machine. The Int16 below is spelled out with its low byte first, as 5.
        auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
        // No releases; a method call of "Echo".
        const QByteArray head = u32(0) + QByteArray(1, char(CallKind::Method)) + u32(4) +
                                QByteArray(reinterpret_cast<const char *>(u"Echo"), 8);
        // Wraps a payload as the single byte array argument Invoke takes. The rows that pass
        // another list test the argument list itself.
        auto call = [](const QByteArray &payload) { return QVariantList{payload}; };
        // A complete value: the type tag, then two bytes.
        const QByteArray int16 = QByteArray(1, char(VarType::Int16)) + QByteArray("\x05\x00", 2);
        // After the head come the number of arguments and then the values. One is announced, but
        // its tag is followed by one byte where an Int16 has two.
        QTest::newRow("value cut short")
            << QString() << call(head + u32(1) + QByteArray(1, char(VarType::Int16)) + 'x')
            << int(err::DispTypeMismatch);
        QTest::newRow("fewer values than counted")
            << QString() << call(head + u32(2) + int16) << int(err::DispTypeMismatch);
        // The one value is complete. The two bytes left over must be refused as well, not ignored.
        QTest::newRow("bytes after the last value")
            << QString() << call(head + u32(1) + int16 + "zz") << int(err::DispTypeMismatch);
        // The tag decides how many bytes follow, so nothing after an unknown one could be read.
        QTest::newRow("unknown type tag")
            << QString() << call(head + u32(1) + QByteArray(1, char(99))) << int(err::DispTypeMismatch);
        // The length counts UTF-16 units. Twice 0x7FFFFFFF is 4294967294 bytes, more than a signed
        // 32-bit number holds, and only two bytes are there.
        QTest::newRow("text longer than the message")
            << QString() << call(head + u32(1) + QByteArray(1, char(VarType::Text)) + u32(0x7FFFFFFF) + "ab")
            << int(err::DispTypeMismatch);
        QTest::newRow("boolean neither 0 nor 1")
            << QString() << call(head + u32(1) + QByteArray(1, char(VarType::Bool)) + QByteArray(1, 7))
            << int(err::DispTypeMismatch);
        QByteArray badKind = head;
        // The kind is the byte right after the four of the release count.
        badKind[4] = char(9);
        QTest::newRow("unknown call kind")
            << QString() << call(badKind + u32(0)) << int(err::DispTypeMismatch);
        // Release count, kind and name length take 4 + 1 + 4 = 9 bytes, so ten leave one of the
        // name's eight.
        QTest::newRow("member name cut short")
            << QString() << call(head.left(10)) << int(err::DispTypeMismatch);
        QTest::newRow("no payload") << QString() << QVariantList{} << int(err::BadParamCount);
        QTest::newRow("payload of another type")
            << QString() << QVariantList{QStringLiteral("Echo")} << int(err::BadParamCount);
        // The payload itself is well formed, so the number has to come from the object's absence.
        QTest::newRow("no such object")
            << QStringLiteral("/o/999999") << call(head + u32(0)) << int(err::Disconnected);
    }

    void malformedMessagesGetErrors()
    {
        QFETCH_GLOBAL(bool, channel);
        QFETCH(QString, path);
        QFETCH(QVariantList, args);
        QFETCH(int, number);
        if (channel) {
            // The same payloads, on a channel of the test's own.
            if (args.size() != 1 || args.at(0).metaType() != QMetaType::fromType<QByteArray>())
                QSKIP("a channel carries every call's payload as bytes");
            auto raw = openChannel();
            QVERIFY(raw);
            // An empty path stands for a working echo object, here a new one on the raw channel.
            // For "/o/999999" objectId gives the number that no object has.
            const std::uint32_t id =
                path.isEmpty() ? raw->create(QStringLiteral("test.Echo")) : dbus::protocol::objectId(path);
            QCOMPARE(
                errorOf([&] { raw->invoke(id, dbus::protocol::CallForm::Invoke, args.at(0).toByteArray()); }),
                number);
            // A refused payload fails that one call; the channel it came on has to survive.
            QVERIFY(raw->isOpen());
        } else {
            const QString target = path.isEmpty() ? dbus::objectPathOf(echo.ptr()) : path;
            QVERIFY(!target.isEmpty());
            QDBusMessage call = QDBusMessage::createMethodCall(server->name, target,
                                                               QLatin1String(dbus::protocol::objectInterface),
                                                               QLatin1String(dbus::protocol::invokeMethod));
            call.setArguments(args);
            const QDBusMessage reply = bus.call(call);
            QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
            QCOMPARE(reply.errorName(), QLatin1String(dbus::protocol::errorName));
            // The error's last argument is the number, which is what the row expects.
            QCOMPARE(reply.arguments().last().toInt(), number);
        }
        QCOMPARE(echo.call(u"Echo", I2(3)).asInt16(), std::int16_t(3)); // still serving
    }
};

QTEST_GUILESS_MAIN(TestCalls)
#include "tst_calls.moc"
