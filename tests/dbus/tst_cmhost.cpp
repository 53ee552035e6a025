// The cmhost process driven through the automation layer over a private bus:
// the application, its views and add-on commands, and the failures that
// matter (the database's own objects are in tst_records.cpp, the close
// request and the host's own life in tst_lifetime.cpp).
#include "model/errors.h"
#include "model/host.h"
#include "servedhost.h"
#include "testutil.h"

#include "automation/dbus/protocol.h"
#include "automation/dbus/transport.h"
#include "automation/error.h"
#include "automation/factory.h"
#include "automation/qt/convert.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLocale>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace automation;
namespace hosterr = cmhost::hosterr;
using testing::CmHost;
using testing::contactById;
using testing::errorOf;
using testing::ServedHost;
using testing::str;

// Drives a served host by name through automation objects and checks it from two sides: what a
// call returns or throws, and what the host's own `ctl` and `show` commands set up or report. The
// fixture members used throughout (`served`, `host`, `factory`, `users`, `ids`) come from the base
// class, and `init` must have made and served them before a test body runs. Most tests put the
// host in a known state with `ctl`, act through an `Object`, then read the stored result back as
// JSON. The data-driven tests pair one bad request per row with its error number.
class TestCmhost : public testing::ServedHostTest {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again before each data row; when a check
    // here fails, the test body is not run.
    void init()
    {
        // `make` reports trouble as text, so an empty string means success. The check after it
        // returns from `init`, and nothing is served from a fixture that was not made.
        const QString why = served.make();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // Failures set up by hand are for the test that sets them up.
        const bool failures =
            QLatin1String(QTest::currentTestFunction()) == QLatin1String("injectedFailureReachesTheCaller");
        // The flag hangs on the test's name as a string: rename that function alone and its host
        // starts without `--allow-failures`. The "not allowed" row of
        // `controlFailuresCarryTheirNumber` needs the opposite, a host started without the flag.
        QVERIFY2(host->serve(failures ? QStringList{QStringLiteral("--allow-failures")} : QStringList{}),
                 qPrintable(host->serverErrors()));
    }

    // ------------------------------------------------------------ application and views

    void applicationAnswers()
    {
        Object a = app();
        a.call(u"OpenFile", Text(u""));
        const Variant open = a.get(u"IsDBOpen");
        QCOMPARE(open.type(), VarType::Bool);
        QCOMPARE(open.asBool(), True16);
        // The host is expected to answer with the canonical path, so the folder is resolved the
        // same way here; a symbolic link in its path would otherwise make equal folders compare
        // unequal.
        QCOMPARE(str(a.get(u"GetAppPath")), QFileInfo(host->appFolder()).canonicalFilePath());
        Object views = a.getObject(u"Views");
        const Variant type = views.getObject(u"GetActive").get(u"Type");
        QCOMPARE(type.type(), VarType::Int16);
        QCOMPARE(type.asInt16(), 1);
        QVERIFY(host->ctl({QStringLiteral("view-type"), QStringLiteral("3")}));
        // The active view is fetched again instead of reusing an earlier object, so this shows
        // what a new request sees after the change.
        QCOMPARE(views.getObject(u"GetActive").get(u"Type").asInt16(), 3);
    }

    void viewStartsOnTheUsersOwnRecord()
    {
        // No lookup or current contact has been set yet, so this is the starting position. Other
        // tests here rely on it when they expect `users.at(0)`.
        QCOMPARE(str(contactView().call(u"GetCurrentID")), users.at(0));
        QVERIFY(host->ctl({QStringLiteral("current"), ids.at(5)}));
        QCOMPARE(str(contactView().call(u"GetCurrentID")), ids.at(5));
    }

    void viewWalkReachesEveryContactOfTheLookup()
    {
        // The lookup leaves gaps on purpose: a walk that ignored it would meet `ids.at(3)`
        // straight after `ids.at(2)`.
        const QStringList lookup{ids.at(2), ids.at(4), ids.at(6)};
        QVERIFY(host->ctl(QStringList{QStringLiteral("lookup")} + lookup));
        Object cv = contactView();
        // The walk the attachment distribution makes: act, then move, act, test.
        QStringList seen;
        cv.call(u"MoveFirst");
        seen << str(cv.call(u"GetCurrentID"));
        // `EOL` turns true on the last contact, not past it. From contact 2 the moves reach 4
        // (false) and 6 (true), so three entries are recorded. The same loop over a one-contact
        // lookup would record that contact twice, because `MoveNext` stays on the last one.
        do {
            cv.call(u"MoveNext");
            seen << str(cv.call(u"GetCurrentID"));
        } while (cv.get(u"EOL").asBool() != True16);
        QCOMPARE(seen, (QStringList{ids.at(2), ids.at(4), ids.at(6)}));
        // MoveNext on the last contact stays there.
        cv.call(u"MoveNext");
        QCOMPARE(str(cv.call(u"GetCurrentID")), ids.at(6));
        QCOMPARE(cv.get(u"EOL").asBool(), True16);
        cv.call(u"MoveFirst");
        QCOMPARE(cv.get(u"EOL").asBool(), False16);
    }

    void viewLookupAllAndBack()
    {
        QVERIFY(host->ctl({QStringLiteral("lookup"), ids.at(3), ids.at(5)}));
        // The current contact is one of the two in the lookup, so `GoTo` can find it again once
        // that lookup is restored.
        QVERIFY(host->ctl({QStringLiteral("current"), ids.at(5)}));
        Object cv = contactView();
        // Kept in a variable of its own because `GoTo` takes the ID by reference through `Ref`.
        std::u16string keep = cv.call(u"GetCurrentID").asText();
        cv.call(u"LookupAll");
        cv.call(u"MoveFirst");
        QCOMPARE(str(cv.call(u"GetCurrentID")), ids.at(0));
        // Counting starts at 1 because `MoveFirst` already stands on a contact. With `EOL` true on
        // the last one, n contacts take n - 1 moves: 7 contacts would give 6 moves and a count of
        // 7.
        int count = 1;
        while (cv.get(u"EOL").asBool() != True16) {
            cv.call(u"MoveNext");
            ++count;
        }
        QCOMPARE(count, ids.size());
        cv.call(u"LookupPrevious");
        cv.call(u"GoTo", Ref(keep));
        QCOMPARE(str(cv.call(u"GetCurrentID")), ids.at(5));
        cv.call(u"MoveFirst");
        QCOMPARE(str(cv.call(u"GetCurrentID")), ids.at(3)); // back in the two-contact lookup
        // This contact exists, as the walk over all contacts began on it. `GoTo` still refuses it,
        // since it searches the lookup in force and not the whole database.
        std::u16string outside = us(ids.at(0));
        QCOMPARE(errorOf([&] { cv.call(u"GoTo", Ref(outside)); }), hosterr::ContactNotFound);
    }

    void viewFieldsReadAndWrite()
    {
        const QJsonArray before = host->show(QStringLiteral("contacts")).array();
        // Contact 0 has field 42 set and 41 empty in the demo data.
        const QJsonObject c0 = contactById(before, ids.at(0));
        // These two checks guard the demo data itself, so a changed data set fails here and not in
        // the automation checks below. A missing key also reads as an empty string.
        QVERIFY(!c0.value(QStringLiteral("42")).toString().isEmpty());
        QCOMPARE(c0.value(QStringLiteral("41")).toString(), QString());
        // The view opens on `users.at(0)` while the JSON is looked up by `ids.at(0)`; the test
        // depends on both naming the same contact.
        Object cv = contactView();
        std::u16string f41 = u"41", f42 = u"42";
        const Variant empty = cv.call(u"GetField", Ref(f41));
        // An unset date field comes back as empty text, not as a date, so a caller has to look at
        // the type before using `asDate`.
        QCOMPARE(empty.type(), VarType::Text);
        QCOMPARE(str(empty), QString());
        const Variant stored = cv.call(u"GetField", Ref(f42));
        QCOMPARE(stored.type(), VarType::Date);
        QCOMPARE(fromAutomationDate(stored.asDate()).date(),
                 QDate::fromString(c0.value(QStringLiteral("42")).toString(), Qt::ISODate));

        const QDate picked(2031, 7, 14);
        cv.call(u"SetField", Ref(f41), DateV(toAutomationDate(picked)));
        QCOMPARE(f41, std::u16string(u"41")); // the reference comes back unchanged
        QCOMPARE(fromAutomationDate(cv.call(u"GetField", Ref(f41)).asDate()).date(), picked);
        // Committed at once: another reader sees it while the host runs.
        QCOMPARE(contactById(host->show(QStringLiteral("contacts")).array(), ids.at(0))
                     .value(QStringLiteral("41"))
                     .toString(),
                 QStringLiteral("2031-07-14"));
        std::u16string unknown = u"999";
        QCOMPARE(errorOf([&] { cv.call(u"GetField", Ref(unknown)); }), hosterr::UnknownField);
        QCOMPARE(errorOf([&] { cv.call(u"SetField", Ref(f41), Text(u"tomorrow")); }), err::DispTypeMismatch);
    }

    void viewSetFieldRefusesAContactLockedByAnotherUser()
    {
        // The lock goes on the contact where a new view starts, so `SetField` meets it without
        // moving first.
        QVERIFY(host->ctl({QStringLiteral("lock"), users.at(0)}));
        std::u16string f = u"43";
        QCOMPARE(errorOf([&] {
                     contactView().call(u"SetField", Ref(f), DateV(toAutomationDate(QDate(2030, 1, 1))));
                 }),
                 hosterr::ContactLocked);
        // The refused write must leave nothing behind. This also needs field 43 to be empty for
        // this contact in the demo data.
        QCOMPARE(contactById(host->show(QStringLiteral("contacts")).array(), users.at(0))
                     .value(QStringLiteral("43"))
                     .toString(),
                 QString());
    }

    void attachFileStoresAReadableFileOnly()
    {
        const QString path = host->folder() + QStringLiteral("/note.txt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("hello");
        // Closing flushes the buffered bytes to disk; the host is another process and could
        // otherwise find the file still empty instead of 5 bytes long.
        f.close();
        Object cv = contactView();
        std::u16string p = us(path);
        cv.call(u"AttachFile", Ref(p));
        const QJsonArray attachments = host->show(QStringLiteral("attachments")).array();
        QCOMPARE(attachments.size(), 1);
        QCOMPARE(attachments.at(0).toObject().value(QStringLiteral("contact")).toString(), users.at(0));
        QCOMPARE(attachments.at(0).toObject().value(QStringLiteral("size")).toInt(), 5);

        std::u16string missing = us(host->folder() + QStringLiteral("/missing.txt"));
        QCOMPARE(errorOf([&] { cv.call(u"AttachFile", Ref(missing)); }), err::FileNotFound);
        // The folder exists, yet gives the same error as a missing file: a path that exists is not
        // enough, it has to be a file.
        std::u16string folder = us(host->folder());
        QCOMPARE(errorOf([&] { cv.call(u"AttachFile", Ref(folder)); }), err::FileNotFound);
        // Still the one attachment from the successful call, so neither refusal stored anything.
        QCOMPARE(host->show(QStringLiteral("attachments")).array().size(), 1);
    }

    // ------------------------------------------------------------ add-on commands

    void addOnCommands()
    {
        Object aux = factory.create(u"ACTOLE.AUXCMDS");
        const std::u16string name = u"Quorvane";
        // Results read in two ways here: the `Exists` calls give 1 for yes and 0 for no, while the
        // add and remove calls give 0 for success and another number for failure.
        QCOMPARE(aux.call(u"AuxCommandExists", Text(name)).toInt32(), 0);
        // Refusal is a return value, not a thrown error. Comparing with `!= 0` accepts any failure
        // code.
        QCOMPARE(aux.call(u"AddAuxCommandToToolbar", I2(1), Text(name)).toInt32() != 0,
                 true); // not registered
        QCOMPARE(aux.call(u"AddAuxCommand", Text(name), Text(u"/opt/q/quorvane.exe"), Text(u"/opt/q"),
                          Text(name), Text(u"Click to launch Quorvane"), Text(u"/opt/q/quorvane.ico"),
                          Text(u"/opt/q/quorvane.ico"), I2(1))
                     .toInt32(),
                 0);
        QCOMPARE(aux.call(u"AuxCommandExists", Text(name)).toInt32(), 1);
        QCOMPARE(aux.call(u"AddAuxCommandToToolbar", I2(1), Text(name)).toInt32(), 0);
        QCOMPARE(aux.call(u"AddAuxCommandToToolbar", I2(2), Text(name)).toInt32(), 0);
        QCOMPARE(aux.call(u"AddAuxCommandToToolsMenu", I2(1), Text(name)).toInt32(), 0);
        QCOMPARE(aux.call(u"AuxCommandExistsInToolbar", I2(1), Text(name)).toInt32(), 1);
        QCOMPARE(aux.call(u"AuxCommandExistsInToolsMenu", I2(1), Text(name)).toInt32(), 1);
        // Toolbar 3 is refused even for a registered command. The stored list checked below must
        // therefore hold 1 and 2 only.
        QCOMPARE(aux.call(u"AddAuxCommandToToolbar", I2(3), Text(name)).toInt32() != 0, true);
        const QJsonArray commands = host->show(QStringLiteral("commands")).array();
        QCOMPARE(commands.size(), 1);
        QCOMPARE(commands.at(0).toObject().value(QStringLiteral("toolbars")).toArray(), (QJsonArray{1, 2}));
        QCOMPARE(commands.at(0).toObject().value(QStringLiteral("menus")).toArray(), (QJsonArray{1}));
        QCOMPARE(commands.at(0).toObject().value(QStringLiteral("tooltip")).toString(),
                 QStringLiteral("Click to launch Quorvane"));

        QCOMPARE(aux.call(u"RemoveAuxCommandFromToolbar", I2(1), Text(name)).toInt32(), 0);
        QCOMPARE(aux.call(u"RemoveAuxCommandFromToolbar", I2(2), Text(name)).toInt32(), 0);
        QCOMPARE(aux.call(u"RemoveAuxCommandFromToolsMenu", I2(1), Text(name)).toInt32(), 0);
        QCOMPARE(aux.call(u"AuxCommandExistsInToolbar", I2(1), Text(name)).toInt32(), 0);
        // The return value is not looked at; the two checks that follow establish that the command
        // is gone.
        aux.call(u"DeleteAuxCommand", Text(name));
        QCOMPARE(aux.call(u"AuxCommandExists", Text(name)).toInt32(), 0);
        QCOMPARE(host->show(QStringLiteral("commands")).array().size(), 0);
    }

    // ------------------------------------------------------------ failures

    void injectedFailureReachesTheCaller()
    {
        // The method is given in lower case and still matches the later `GetCurrentID` call, so
        // case does not matter in this name.
        QVERIFY(host->ctl({QStringLiteral("fail"), QStringLiteral("getcurrentid"),
                           QStringLiteral("0x80040999"), QStringLiteral("Injected failure")}));
        Object cv = contactView();
        QString description;
        // The number lies above 0x7fffffff, the largest signed 32-bit value, so it is written
        // unsigned and passed through `hresult` to compare with the error code.
        QCOMPARE(errorOf([&] { cv.call(u"GetCurrentID"); }, &description), hresult(0x80040999u));
        QCOMPARE(description, QStringLiteral("Injected failure"));
        QCOMPARE(str(cv.call(u"GetCurrentID")), users.at(0)); // only the next call fails
    }

    void controlFailuresCarryTheirNumber_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<int>("number");
        QTest::newRow("lock of no contact")
            << QStringLiteral("Lock") << QVariantList{QStringLiteral("nobody")} << hosterr::ContactNotFound;
        QTest::newRow("current contact of none")
            << QStringLiteral("SetCurrent") << QVariantList{QStringLiteral("nobody")}
            << hosterr::ContactNotFound;
        // The inner list makes the IDs a single string-list argument; without it the ID would be
        // sent as a plain string.
        QTest::newRow("lookup of no contact")
            << QStringLiteral("SetLookup") << QVariantList{QStringList{QStringLiteral("nobody")}}
            << hosterr::ContactNotFound;
        // View types are read back as 16-bit numbers. Cut to 16 bits, 70000 would become 4464, so
        // the host has to refuse it and not store a different type.
        QTest::newRow("view type past 16 bits")
            << QStringLiteral("SetViewType") << QVariantList{70000} << hosterr::BadValue;
        QTest::newRow("failure set up where failures are not allowed")
            << QStringLiteral("Fail") << QVariantList{QStringLiteral("GetCurrentID"), 91, QStringLiteral("x")}
            << err::AccessDenied;
    }

    void controlFailuresCarryTheirNumber()
    {
        QFETCH(QString, method);
        QFETCH(QVariantList, args);
        QFETCH(int, number);
        // The message is built by hand, without the automation layer or `ctl`, so that the raw
        // error name and arguments can be examined.
        QDBusMessage call = QDBusMessage::createMethodCall(
            QLatin1String(dbus::serviceName), QLatin1String(dbus::protocol::controlPath),
            QLatin1String(dbus::protocol::controlInterface), method);
        call.setArguments(args);
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        // The reply type alone proves little, since the bus itself also answers with an error when
        // a service is absent. The name shows that the failure came in the host's own form.
        QCOMPARE(reply.errorName(), QLatin1String(dbus::protocol::errorName));
        QVERIFY(!reply.errorMessage().isEmpty());
        QCOMPARE(reply.arguments().size(), 2);
        QCOMPARE(reply.arguments().last().toInt(), number);
        // Nothing was set up: the next call goes through.
        QCOMPARE(str(contactView().call(u"GetCurrentID")), users.at(0));
    }

    void badCallsAreAutomationErrors_data()
    {
        // `which` selects a case of the switch in `badCallsAreAutomationErrors`, so rows and cases
        // must change together. A number without a case would make no call at all.
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("error");
        QTest::newRow("unknown member") << 0 << err::UnknownName;
        QTest::newRow("too few arguments") << 1 << err::BadParamCount;
        QTest::newRow("too many arguments") << 2 << err::BadParamCount;
        QTest::newRow("text where a number goes") << 3 << err::DispTypeMismatch;
        QTest::newRow("put on a method") << 4 << err::UnknownName;
        QTest::newRow("contact view of another type") << 5 << hosterr::BadViewType;
        QTest::newRow("unknown command") << 6 << hosterr::BadCommand;
    }

    void badCallsAreAutomationErrors()
    {
        QFETCH(int, which);
        QFETCH(int, error);
        Object a = app();
        Object views = a.getObject(u"Views");
        // `app` and `Views` are fetched outside this lambda, so a failure in the preparation
        // cannot pass for the error the row expects.
        const auto bad = [&] {
            switch (which) {
            case 0:
                a.call(u"NoSuchMember");
                break;
            case 1:
                views.call(u"Create", I2(1));
                break;
            case 2:
                a.get(u"IsDBOpen", I2(1));
                break;
            case 3:
                // The second argument is well formed, leaving only the first one wrong: the text
                // "1" is not converted to a number.
                views.call(u"Create", Text(u"1"), Text(u"CV"));
                break;
            case 4:
                a.put(u"IsDBOpen", Bool(true));
                break;
            case 5:
                views.call(u"Create", I2(2), Text(u"GV"));
                break;
            case 6:
                a.call(u"Command", I2(151));
                break;
            }
        };
        QCOMPARE(errorOf(bad), error);
        QCOMPARE(a.get(u"IsDBOpen").asBool(), True16); // the host is still there
    }
};

// No graphical session is needed: this main creates a `QCoreApplication` only. The moc output is
// included below because the `Q_OBJECT` class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestCmhost)
#include "tst_cmhost.moc"
