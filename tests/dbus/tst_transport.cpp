// Automation over D-Bus between two connections of this process on a private
// bus: objects served from a thread of their own, called through the client
// proxies as the program calls the contact manager. Every test runs twice:
// over the private channel the serving process offers, and over the bus
// against one that offers none (an older contact manager).
#include "testutil.h"
#include "transport_cases.h"

#include "automation/dbus/channel.h"
#include "automation/dbus/client.h"
#include "automation/dbus/protocol.h"
#include "automation/dbus/server.h"
#include "automation/error.h"
#include "automation/factory.h"
#include "automation/qt/convert.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QSemaphore>
#include <QSet>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>

#include <fcntl.h>

using namespace automation;
using testing::errorOf;

namespace {

std::atomic<int> liveObjects{0};
// What "Vanish" does, in the serving thread, in the middle of the call.
std::function<void()> onVanish;

// The members the serving side's objects were called with, in order, and the
// messages that brought them (one per call the exporter answers).
struct Served {
    std::mutex mutex;
    QStringList members;
    int messages = 0;
    void clear()
    {
        std::lock_guard lock(mutex);
        members.clear();
        messages = 0;
    }
};
Served served;

// A small object with a member for each thing the transport must carry.
class EchoObject : public Dispatch {
public:
    EchoObject() { ++liveObjects; }
    ~EchoObject() override { --liveObjects; }

    Variant invoke(std::u16string_view m, CallKind kind, std::vector<Variant> &a) override
    {
        {
            std::lock_guard lock(served.mutex);
            served.members << QString::fromStdU16String(std::u16string(m));
        }
        if (m == u"Broken")
            raise(1234, u"The property failed.");
        if (m == u"Nothing")
            return {};
        if (m == u"Echo")
            return a.at(0);
        if (m == u"Kind")
            return Variant::int16(std::int16_t(kind));
        if (m == u"ArgTypes") {
            std::u16string types;
            for (const auto &v : a)
                types += char16_t(u'A' + int(v.type()));
            return Variant::text(types);
        }
        if (m == u"Twice") {
            a.at(0).assignRef(std::int16_t(a.at(0).asInt16() * 2));
            a.at(1).assignRef(a.at(1).asText() + u"!");
            a.at(2).int16Array().push_back(7);
            a.at(3).textArray().push_back(u"z");
            return {};
        }
        if (m == u"Fail")
            raise(a.at(0).asInt32(), a.at(1).asText());
        if (m == u"Child")
            return Variant::object(std::make_shared<EchoObject>());
        if (m == u"Store") {
            stored_ = a.at(0);
            return {};
        }
        if (m == u"Load")
            return stored_;
        if (m == u"IsMe")
            return Variant::boolean(a.at(0).asObject().get() == this);
        if (m == u"Live")
            return Variant::int32(liveObjects.load());
        if (m == u"Throw")
            throw std::runtime_error("plain failure");
        if (m == u"ThrowAnything")
            throw 42;
        if (m == u"Exhaust")
            throw std::bad_alloc();
        if (m == u"Text")
            return Variant::text(std::u16string(std::size_t(a.at(0).asInt32()), u'x'));
        if (m == u"Vanish") {
            onVanish();
            return Variant::int16(1);
        }
        automation::raise(err::UnknownName);
    }
    Variant invokeId(std::int32_t id, std::vector<Variant> &) override { return Variant::int32(id * 10); }

private:
    Variant stored_;
};

// Serves EchoObjects ("test.Echo") on a connection of its own, in its own
// thread; with private channels, or without them as an older contact manager.
class Server : public QThread {
public:
    Server(bool channels, QString connection) : channels(channels), connection(std::move(connection)) {}
    void run() override
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection);
        factory.registerProgId(u"test.Echo", [] { return std::make_shared<EchoObject>(); });
        exporter = new dbus::ObjectExporter(bus, factory);
        exporter->setChannelsOffered(channels);
        exporter->callerHook = [](const dbus::ObjectExporter::Owner *owner) {
            if (owner) {
                std::lock_guard lock(served.mutex);
                ++served.messages;
            }
        };
        ok = exporter->start();
        name = bus.baseService();
        ready.release();
        exec();
        delete exporter;
        QDBusConnection::disconnectFromBus(connection);
    }
    // Runs `f` in the serving thread, and waits for it.
    template <typename F> void inServer(F &&f)
    {
        QMetaObject::invokeMethod(exporter, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }
    const bool channels;
    const QString connection;
    ObjectFactory factory;
    dbus::ObjectExporter *exporter = nullptr;
    QString name;
    bool ok = false;
    QSemaphore ready;
};

} // namespace

class TestTransport : public QObject {
    Q_OBJECT

    Server withChannels{true, QStringLiteral("server")};
    Server older{false, QStringLiteral("older")};
    Server *server = &withChannels;
    QDBusConnection bus = QDBusConnection::sessionBus();
    Object echo;

    Object create() { return Object(dbus::createRemote(bus, server->name, QStringLiteral("test.Echo"))); }

    // A channel of the test's own, asked for as the client asks for one.
    std::unique_ptr<dbus::Channel> openChannel()
    {
        QDBusMessage ask = QDBusMessage::createMethodCall(
            server->name, QLatin1String(dbus::protocol::objectsPath),
            QLatin1String(dbus::protocol::objectInterface), QLatin1String(dbus::protocol::openChannelMethod));
        const QDBusMessage reply = bus.call(ask);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
            return nullptr;
        const auto fd = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().at(0));
        return dbus::Channel::open(::fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 0));
    }

    int channelCount()
    {
        int n = -1;
        server->inServer([&] { n = server->exporter->channelCount(); });
        return n;
    }
    int heldByMe()
    {
        int n = -1;
        const QString me = bus.baseService();
        server->inServer([&] { n = server->exporter->objectCount(me); });
        return n;
    }

private slots:
    void initTestCase_data()
    {
        QTest::addColumn<bool>("channel");
        QTest::newRow("channel") << true;
        QTest::newRow("bus, older contact manager") << false;
    }

    void initTestCase()
    {
        QVERIFY(bus.isConnected());
        for (Server *s : {&withChannels, &older}) {
            s->start();
            s->ready.acquire();
            QVERIFY(s->ok);
        }
    }

    void init()
    {
        QFETCH_GLOBAL(bool, channel);
        server = channel ? &withChannels : &older;
        // Releases travel on their own and may still be on their way from the
        // test before: each test counts objects from none alive.
        QTRY_COMPARE(liveObjects.load(), 0);
        echo = create();
    }
    void cleanup() { echo.release(); }

    void cleanupTestCase()
    {
        for (Server *s : {&withChannels, &older}) {
            s->quit();
            s->wait();
        }
    }

    void callsTakeTheChannelWhereOneIsOffered()
    {
        QFETCH_GLOBAL(bool, channel);
        QTRY_COMPARE(channelCount(), channel ? 1 : 0);
        QCOMPARE(heldByMe(), 1); // the program's own either way
        // More objects share the one channel.
        Object more = create();
        Object child = more.getObject(u"Child");
        QCOMPARE(channelCount(), channel ? 1 : 0);
        QCOMPARE(heldByMe(), 3);
    }

    void valuesKeepTheirType_data()
    {
        QTest::addColumn<Variant>("value");
        for (const auto &c : cases::valueCases())
            QTest::newRow(c.name) << c.value;
    }

    void valuesKeepTheirType()
    {
        QFETCH(Variant, value);
        const Variant back = echo.call(u"Echo", value);
        QCOMPARE(back.type(), value.type());
        QVERIFY2(back == value, back.debugString().c_str());
        // And on the way in: the object sees the type the caller passed.
        const Variant types = echo.call(u"ArgTypes", value);
        QCOMPARE(types.asText(), std::u16string(1, char16_t(u'A' + int(value.type()))));
    }

    void callKindReachesTheObject()
    {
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
        QCOMPARE(
            echo.call(u"ArgTypes", Ref(n), Ref(t), Ref(ns), Ref(ts)).asText(),
            (std::u16string{char16_t(u'A' + int(VarType::Int16Ref)), char16_t(u'A' + int(VarType::TextRef)),
                            char16_t(u'A' + int(VarType::Int16ArrayRef)),
                            char16_t(u'A' + int(VarType::TextArrayRef))}));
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
        QCOMPARE(n, std::int16_t(42));
        // A reference returned as the result reads as its value.
        const Variant r = echo.call(u"Echo", Ref(n));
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
        QCOMPARE(errorOf([&] { echo.call(u"Fail", I4(number), Text(us(description))); }, &got), number);
        QCOMPARE(got, description);
        QString plain;
        QCOMPARE(errorOf([&] { echo.call(u"Throw"); }, &plain), err::Exception);
        QVERIFY(plain.contains(QStringLiteral("plain failure")));
    }

    void everyFailureIsAnErrorReply_data()
    {
        QTest::addColumn<QString>("member");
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

    void objectsComeBackAsReferences()
    {
        Object child = echo.getObject(u"Child");
        child.call(u"Store", I2(5));
        QCOMPARE(child.call(u"Load").asInt16(), std::int16_t(5));
        QCOMPARE(echo.call(u"Load").type(), VarType::Empty); // a different object
        // Passed back, the reference names the same object in the server.
        QCOMPARE(child.call(u"IsMe", Variant::object(child.ptr())).asBool(), True16);
        QCOMPARE(echo.call(u"IsMe", Variant::object(child.ptr())).asBool(), False16);
        // An object of this process cannot be passed to another one.
        auto local = std::make_shared<EchoObject>();
        QCOMPARE(errorOf([&] { echo.call(u"IsMe", Variant::object(local)); }), err::DispTypeMismatch);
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
        row("the property fails", "Broken", "Echo", {"Broken"}, 1234);
        row("the call fails", "Child", "Fail", {"Child", "Fail"}, 5678);
        row("the property gives nothing", "Nothing", "Echo", {"Nothing"}, err::ObjectNotSet);
        row("the property gives no object", "Kind", "Echo", {"Kind"}, err::DispTypeMismatch);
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
        struct Outcome {
            int number = 0;
            QString description;
            Variant result;
            QStringList calls;
            int messages = 0;
        };
        auto run = [&](bool chained) {
            Outcome o;
            served.clear();
            o.number = errorOf(
                [&] {
                    o.result = chained ? echo.via(p).call(m, I4(5678), Text(u"The call failed."))
                                       : echo.getObject(p).call(m, I4(5678), Text(u"The call failed."));
                },
                &o.description);
            std::lock_guard lock(served.mutex);
            o.calls = served.members;
            o.messages = served.messages;
            return o;
        };
        const Outcome apart = run(false);
        const Outcome chained = run(true);
        QCOMPARE(apart.calls, calls);
        QCOMPARE(apart.number, number);
        QCOMPARE(chained.calls, calls);
        QCOMPARE(chained.number, number);
        QCOMPARE(chained.description, apart.description);
        if (number == 0) {
            QCOMPARE(chained.result.type(), VarType::Int32);
            QCOMPARE(chained.result.asInt32(), 5678);
        }
        QCOMPARE(apart.messages, int(calls.size()));
        QCOMPARE(chained.messages, channel ? 1 : int(calls.size()));
        // The object the property gave is let go: none is left behind.
        QTRY_COMPARE(heldByMe(), 1);
        QTRY_COMPARE(liveObjects.load(), 1);
    }

    // By-reference arguments come back through a chain as through a call.
    void chainsBringReferencesBack()
    {
        std::int16_t n = 21;
        std::u16string t = u"hey";
        std::vector<std::int16_t> ns{1};
        std::vector<std::u16string> ts;
        echo.via(u"Child").call(u"Twice", Ref(n), Ref(t), Ref(ns), Ref(ts));
        QCOMPARE(n, std::int16_t(42));
        QCOMPARE(t, std::u16string(u"hey!"));
        QCOMPARE(ns, (std::vector<std::int16_t>{1, 7}));
        QCOMPARE(ts, std::vector<std::u16string>{u"z"});
    }

    void releasesRideOnTheNextCall()
    {
        const int before = echo.call(u"Live").asInt32();
        Object child = echo.getObject(u"Child");
        QCOMPARE(echo.call(u"Live").asInt32(), before + 1);
        child.release();
        // No turn of the event loop in between: the release goes with this call.
        QCOMPARE(echo.call(u"Live").asInt32(), before);
    }

    void releasesReachTheServerFromTheEventLoop()
    {
        const int before = liveObjects.load();
        Object child = echo.getObject(u"Child");
        QCOMPARE(liveObjects.load(), before + 1);
        child.release();
        QTRY_COMPARE(liveObjects.load(), before);
    }

    void aClientLeavingTheBusReleasesItsObjects()
    {
        const int before = liveObjects.load();
        {
            QDBusConnection other =
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("leaver"));
            Object remote(dbus::createRemote(other, server->name, QStringLiteral("test.Echo")));
            Object child = remote.getObject(u"Child");
            QCOMPARE(liveObjects.load(), before + 2);
            QDBusConnection::disconnectFromBus(QStringLiteral("leaver"));
            // The proxies die after their connection: nothing may crash.
        }
        QTRY_COMPARE(liveObjects.load(), before);
    }

    void anObjectTheServerDroppedIsDisconnected()
    {
        Object child = echo.getObject(u"Child");
        server->inServer([&] { server->exporter->releaseClient(bus.baseService()); });
        QCOMPARE(errorOf([&] { child.call(u"Load"); }), err::Disconnected);
        QCOMPARE(errorOf([&] { echo.call(u"Load"); }), err::Disconnected);
    }

    void creationFailures()
    {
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
        auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
        // No releases; a method call of "Echo".
        const QByteArray head = u32(0) + QByteArray(1, char(CallKind::Method)) + u32(4) +
                                QByteArray(reinterpret_cast<const char *>(u"Echo"), 8);
        auto call = [](const QByteArray &payload) { return QVariantList{payload}; };
        const QByteArray int16 = QByteArray(1, char(VarType::Int16)) + QByteArray("\x05\x00", 2);
        QTest::newRow("value cut short")
            << QString() << call(head + u32(1) + QByteArray(1, char(VarType::Int16)) + 'x')
            << int(err::DispTypeMismatch);
        QTest::newRow("fewer values than counted")
            << QString() << call(head + u32(2) + int16) << int(err::DispTypeMismatch);
        QTest::newRow("bytes after the last value")
            << QString() << call(head + u32(1) + int16 + "zz") << int(err::DispTypeMismatch);
        QTest::newRow("unknown type tag")
            << QString() << call(head + u32(1) + QByteArray(1, char(99))) << int(err::DispTypeMismatch);
        QTest::newRow("text longer than the message")
            << QString() << call(head + u32(1) + QByteArray(1, char(VarType::Text)) + u32(0x7FFFFFFF) + "ab")
            << int(err::DispTypeMismatch);
        QTest::newRow("boolean neither 0 nor 1")
            << QString() << call(head + u32(1) + QByteArray(1, char(VarType::Bool)) + QByteArray(1, 7))
            << int(err::DispTypeMismatch);
        QByteArray badKind = head;
        badKind[4] = char(9);
        QTest::newRow("unknown call kind")
            << QString() << call(badKind + u32(0)) << int(err::DispTypeMismatch);
        QTest::newRow("member name cut short")
            << QString() << call(head.left(10)) << int(err::DispTypeMismatch);
        QTest::newRow("no payload") << QString() << QVariantList{} << int(err::BadParamCount);
        QTest::newRow("payload of another type")
            << QString() << QVariantList{QStringLiteral("Echo")} << int(err::BadParamCount);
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
            const std::uint32_t id =
                path.isEmpty() ? raw->create(QStringLiteral("test.Echo")) : dbus::protocol::objectId(path);
            QCOMPARE(
                errorOf([&] { raw->invoke(id, dbus::protocol::CallForm::Invoke, args.at(0).toByteArray()); }),
                number);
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
            QCOMPARE(reply.arguments().last().toInt(), number);
        }
        QCOMPARE(echo.call(u"Echo", I2(3)).asInt16(), std::int16_t(3)); // still serving
    }

    void objectsGoWhenTheProgramLetsGoOfThemAll()
    {
        // Another program (a connection of its own) lets go of everything at
        // once without a further call: over a channel, the channel closes.
        const int before = liveObjects.load();
        QDBusConnection other =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
        {
            Object remote(dbus::createRemote(other, server->name, QStringLiteral("test.Echo")));
            Object child = remote.getObject(u"Child");
            QCOMPARE(liveObjects.load(), before + 2);
        }
        QTRY_COMPARE(liveObjects.load(), before);
        QTRY_COMPARE(channelCount(), server->channels ? 1 : 0); // this test's own channel stays
        QDBusConnection::disconnectFromBus(QStringLiteral("other"));
    }

    void numbersNeverNameTwoLiveObjects_data()
    {
        QTest::addColumn<bool>("atTheEnd");
        QTest::newRow("numbers going on from one in use") << false;
        QTest::newRow("numbers wrapping around at the end of their range") << true;
    }

    void numbersNeverNameTwoLiveObjects()
    {
        QFETCH(bool, atTheEnd);
        const std::uint32_t echoId = dbus::protocol::objectId(dbus::objectPathOf(echo.ptr()));
        QVERIFY(echoId != 0);
        const std::uint32_t start = atTheEnd ? std::uint32_t(-2) : echoId;
        server->inServer([&] { server->exporter->startNumbersAt(start); });
        echo.call(u"Store", I2(-1));
        std::vector<Object> children;
        QSet<std::uint32_t> ids{echoId};
        for (std::int16_t i = 0; i < 4; ++i) {
            children.push_back(echo.getObject(u"Child"));
            ids.insert(dbus::protocol::objectId(dbus::objectPathOf(children.back().ptr())));
            children.back().call(u"Store", I2(i));
        }
        QCOMPARE(ids.size(), 5);
        QVERIFY(!ids.contains(0));
        for (std::int16_t i = 0; i < 4; ++i)
            QCOMPARE(children[std::size_t(i)].call(u"Load").asInt16(), i);
        QCOMPARE(echo.call(u"Load").asInt16(), std::int16_t(-1));
    }

    void channelNumbersNeverNameTheBus()
    {
        QFETCH_GLOBAL(bool, channel);
        if (!channel)
            QSKIP("only a contact manager with channels numbers them");
        // Two channels from the end of the range on: the second wraps around.
        server->inServer([&] { server->exporter->startNumbersAt(std::uint32_t(-1)); });
        auto first = openChannel();
        auto second = openChannel();
        QVERIFY(first && second);
        QCOMPARE(second->create(QStringLiteral("test.Echo")) != 0, true);
        // An object this program made on the bus itself outlives the channel.
        QDBusMessage create = QDBusMessage::createMethodCall(
            server->name, QLatin1String(dbus::protocol::objectsPath),
            QLatin1String(dbus::protocol::objectInterface), QLatin1String(dbus::protocol::createMethod));
        create.setArguments({QStringLiteral("test.Echo")});
        const QDBusMessage made = bus.call(create);
        QCOMPARE(made.type(), QDBusMessage::ReplyMessage);
        const QString path = made.arguments().value(0).value<QDBusObjectPath>().path();
        const int held = heldByMe();
        second.reset();
        QTRY_COMPARE(heldByMe(), held - 1);
        dbus::protocol::Writer payload;
        payload.ids({});
        payload.byte(std::uint8_t(CallKind::Method));
        payload.text(u"Live");
        payload.count(0);
        QDBusMessage call =
            QDBusMessage::createMethodCall(server->name, path, QLatin1String(dbus::protocol::objectInterface),
                                           QLatin1String(dbus::protocol::invokeMethod));
        call.setArguments({payload.bytes()});
        const QDBusMessage reply = bus.call(call);
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
        dbus::protocol::Writer release;
        release.ids({dbus::protocol::objectId(path)});
        QDBusMessage letGo = QDBusMessage::createMethodCall(
            server->name, QLatin1String(dbus::protocol::objectsPath),
            QLatin1String(dbus::protocol::objectInterface), QLatin1String(dbus::protocol::releaseMethod));
        letGo.setArguments({release.bytes()});
        QVERIFY(bus.send(letGo));
    }

    // A call in progress on another thread (a walk's) never holds up the event
    // loop's thread: a proxy let go there meanwhile is released after that
    // call, without the event loop waiting for it. (Held up, the event loop
    // would never let the call end: a watchdog ends the call after 20 s, and
    // the test fails.)
    void aCallOnAnotherThreadDoesNotHoldUpTheEventLoop()
    {
        Object child = echo.getObject(u"Child");
        const int before = liveObjects.load();
        QSemaphore entered, gate, done;
        onVanish = [&] {
            entered.release();
            gate.acquire();
        };
        std::unique_ptr<QThread> caller(QThread::create([&] { echo.call(u"Vanish"); }));
        std::atomic<bool> watchdogEnded{false};
        std::unique_ptr<QThread> watchdog(QThread::create([&] {
            if (!done.tryAcquire(1, 20000)) {
                watchdogEnded = true;
                gate.release();
            }
        }));
        watchdog->start();
        caller->start();
        entered.acquire(); // the call waits in the server

        child.release(); // on the event loop's thread, which goes on running
        QTest::qWait(200);
        gate.release();
        QVERIFY(caller->wait(20000));
        done.release();
        watchdog->wait();
        onVanish = nullptr;
        QVERIFY(!watchdogEnded);
        QTRY_COMPARE(liveObjects.load(), before - 1); // the child was released all the same
    }

    void aHostThatGoesMidCallIsUnavailableAtOnce()
    {
        QFETCH_GLOBAL(bool, channel);
        if (!channel)
            QSKIP("only a channel can be closed under a call");
        const int before = liveObjects.load();
        Object child = echo.getObject(u"Child");
        const QString me = bus.baseService();
        onVanish = [&] { server->exporter->closeChannels(me); };
        QString description;
        QCOMPARE(errorOf([&] { echo.call(u"Vanish"); }, &description), err::ServerUnavailable);
        onVanish = nullptr;
        // Gone, not slow: a call that timed out would say so.
        QCOMPARE(description, qs(standardDescription(err::ServerUnavailable)));
        QCOMPARE(errorOf([&] { child.call(u"Load"); }), err::ServerUnavailable);
        QTRY_COMPARE(liveObjects.load(), before - 1); // the echo and its child went with the channel
        // A new object comes over a new channel, while the proxies of the
        // closed one still live.
        Object again = create();
        QCOMPARE(again.call(u"Echo", I2(4)).asInt16(), std::int16_t(4));
        QCOMPARE(errorOf([&] { echo.call(u"Echo", I2(4)); }), err::ServerUnavailable);
    }
};

QTEST_GUILESS_MAIN(TestTransport)
#include "tst_transport.moc"
