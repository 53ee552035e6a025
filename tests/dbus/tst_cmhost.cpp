// The cmhost process driven through the automation layer over a private bus:
// every operation the program calls and the failures that matter (the close
// request and the host's own life are in tst_lifetime.cpp).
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
#include <QProcess>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace automation;
namespace hosterr = cmhost::hosterr;
using testing::CmHost;
using testing::errorOf;
using testing::ServedHost;
using testing::str;

namespace {

QJsonObject contactById(const QJsonArray &contacts, const QString &id)
{
    for (const auto &c : contacts)
        if (c.toObject().value(QStringLiteral("1")).toString() == id)
            return c.toObject();
    return {};
}

} // namespace

class TestCmhost : public QObject {
    Q_OBJECT

    ServedHost served;
    std::unique_ptr<CmHost> &host = served.host;
    ObjectFactory &factory = served.factory;
    QStringList &ids = served.ids, &users = served.users;

    Object app() { return served.app(); }
    Object contactView() { return served.contactView(); }
    QJsonObject status() { return served.status(); }
    Object openDatabase() { return served.openDatabase(); }

private slots:
    void initTestCase() { QVERIFY2(!CmHost::executable().isEmpty(), "CMHOST is not set"); }

    void init()
    {
        const QString why = served.make();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // Failures set up by hand are for the test that sets them up.
        const bool failures =
            QLatin1String(QTest::currentTestFunction()) == QLatin1String("injectedFailureReachesTheCaller");
        QVERIFY2(host->serve(failures ? QStringList{QStringLiteral("--allow-failures")} : QStringList{}),
                 qPrintable(host->serverErrors()));
    }

    void cleanup() { served.stop(); }

    // ------------------------------------------------------------ application and views

    void applicationAnswers()
    {
        Object a = app();
        a.call(u"OpenFile", Text(u""));
        const Variant open = a.get(u"IsDBOpen");
        QCOMPARE(open.type(), VarType::Bool);
        QCOMPARE(open.asBool(), True16);
        QCOMPARE(str(a.get(u"GetAppPath")), QFileInfo(host->appFolder()).canonicalFilePath());
        Object views = a.getObject(u"Views");
        const Variant type = views.getObject(u"GetActive").get(u"Type");
        QCOMPARE(type.type(), VarType::Int16);
        QCOMPARE(type.asInt16(), 1);
        QVERIFY(host->ctl({QStringLiteral("view-type"), QStringLiteral("3")}));
        QCOMPARE(views.getObject(u"GetActive").get(u"Type").asInt16(), 3);
    }

    void viewStartsOnTheUsersOwnRecord()
    {
        QCOMPARE(str(contactView().call(u"GetCurrentID")), users.at(0));
        QVERIFY(host->ctl({QStringLiteral("current"), ids.at(5)}));
        QCOMPARE(str(contactView().call(u"GetCurrentID")), ids.at(5));
    }

    void viewWalkReachesEveryContactOfTheLookup()
    {
        const QStringList lookup{ids.at(2), ids.at(4), ids.at(6)};
        QVERIFY(host->ctl(QStringList{QStringLiteral("lookup")} + lookup));
        Object cv = contactView();
        // The walk the attachment distribution makes: act, then move, act, test.
        QStringList seen;
        cv.call(u"MoveFirst");
        seen << str(cv.call(u"GetCurrentID"));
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
        QVERIFY(host->ctl({QStringLiteral("current"), ids.at(5)}));
        Object cv = contactView();
        std::u16string keep = cv.call(u"GetCurrentID").asText();
        cv.call(u"LookupAll");
        cv.call(u"MoveFirst");
        QCOMPARE(str(cv.call(u"GetCurrentID")), ids.at(0));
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
        std::u16string outside = us(ids.at(0));
        QCOMPARE(errorOf([&] { cv.call(u"GoTo", Ref(outside)); }), hosterr::ContactNotFound);
    }

    void viewFieldsReadAndWrite()
    {
        const QJsonArray before = host->show(QStringLiteral("contacts")).array();
        // Contact 0 has field 42 set and 41 empty in the demo data.
        const QJsonObject c0 = contactById(before, ids.at(0));
        QVERIFY(!c0.value(QStringLiteral("42")).toString().isEmpty());
        QCOMPARE(c0.value(QStringLiteral("41")).toString(), QString());
        Object cv = contactView();
        std::u16string f41 = u"41", f42 = u"42";
        const Variant empty = cv.call(u"GetField", Ref(f41));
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
        QVERIFY(host->ctl({QStringLiteral("lock"), users.at(0)}));
        std::u16string f = u"43";
        QCOMPARE(errorOf([&] {
                     contactView().call(u"SetField", Ref(f), DateV(toAutomationDate(QDate(2030, 1, 1))));
                 }),
                 hosterr::ContactLocked);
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
        std::u16string folder = us(host->folder());
        QCOMPARE(errorOf([&] { cv.call(u"AttachFile", Ref(folder)); }), err::FileNotFound);
        QCOMPARE(host->show(QStringLiteral("attachments")).array().size(), 1);
    }

    // ------------------------------------------------------------ database, contact, users

    void usersCountFromOne()
    {
        Object u = openDatabase().getObject(u"Users");
        const Variant count = u.get(u"Count");
        QCOMPARE(count.type(), VarType::Int16);
        QCOMPARE(count.asInt16(), 3);
        for (std::int16_t i = 1; i <= 3; ++i) {
            std::int16_t pos = i;
            QCOMPARE(str(u.call(u"UniqueID", Ref(pos))), users.at(i - 1));
            QCOMPARE(pos, i);
        }
        QCOMPARE(str(u.get(u"CurrentUserId")), users.at(0));
        for (std::int16_t bad : {std::int16_t(0), std::int16_t(4), std::int16_t(-1)}) {
            std::int16_t pos = bad;
            QCOMPARE(errorOf([&] { u.call(u"UniqueID", Ref(pos)); }), hosterr::OutOfRange);
        }
    }

    void contactDataAndWalk()
    {
        Object db = openDatabase();
        Object contact = db.getObject(u"Contact");
        QVERIFY(db.getObject(u"Contact").getObject(u"Fields"));
        // The user list of the main window: the user's own record by ID.
        std::u16string id = us(users.at(1));
        contact.call(u"GoTo", Ref(id));
        QCOMPARE(str(contact.get(u"Data", I2(1))), users.at(1));
        const QJsonObject c1 = contactById(host->show(QStringLiteral("contacts")).array(), users.at(1));
        QCOMPARE(str(contact.get(u"Data", I2(26))), c1.value(QStringLiteral("26")).toString());
        // The whole database, walked as the record command walks it.
        QStringList seen;
        contact.call(u"MoveFirst");
        while (contact.get(u"isEOF").asBool() == False16) {
            seen << str(contact.get(u"Data", I2(1)));
            contact.call(u"MoveNext");
        }
        QCOMPARE(seen, ids);
        QCOMPARE(contact.get(u"IsEOF").asBool(), True16); // any case
        QCOMPARE(errorOf([&] { contact.get(u"Data", I2(1)); }), hosterr::NoCurrentContact);
    }

    void savedLookupRestrictsTheContactObject()
    {
        QVERIFY(host->ctl({QStringLiteral("lookup"), ids.at(6), ids.at(1), ids.at(4)}));
        const QString file = host->folder() + QStringLiteral("/~currentLU.lku");
        app().call(u"SaveCurrentLookup", Text(us(file)));
        QVERIFY(QFileInfo::exists(file));
        Object contact = openDatabase().getObject(u"Contact");
        contact.call(u"LoadLookUpQuery", Text(us(file)));
        QStringList seen;
        contact.call(u"MoveFirst");
        while (contact.get(u"isEOF").asBool() == False16) {
            seen << str(contact.get(u"Data", I2(1)));
            contact.call(u"MoveNext");
        }
        QCOMPARE(seen, (QStringList{ids.at(1), ids.at(4), ids.at(6)}));

        QCOMPARE(errorOf([&] {
                     contact.call(u"LoadLookUpQuery", Text(us(host->folder() + QStringLiteral("/none.lku"))));
                 }),
                 err::FileNotFound);
        QCOMPARE(errorOf([&] {
                     app().call(u"SaveCurrentLookup",
                                Text(us(host->folder() + QStringLiteral("/no/such/x.lku"))));
                 }),
                 err::PathNotFound);
    }

    void emptyRecordSetIsAtItsEndAtOnce()
    {
        // A saved lookup whose only contact no longer exists.
        QVERIFY(host->ctl({QStringLiteral("lookup"), ids.at(2)}));
        const QString file = host->folder() + QStringLiteral("/one.lku");
        app().call(u"SaveCurrentLookup", Text(us(file)));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray text = f.readAll();
        f.close();
        text.replace(ids.at(2).toUtf8(), "GONE-GONE");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        Object contact = openDatabase().getObject(u"Contact");
        contact.call(u"LoadLookUpQuery", Text(us(file)));
        contact.call(u"MoveFirst");
        QCOMPARE(contact.get(u"isEOF").asBool(), True16);
    }

    void editLockAndUpdate()
    {
        Object contact = openDatabase().getObject(u"Contact");
        std::u16string target = us(ids.at(4));
        contact.call(u"GoTo", Ref(target));
        QCOMPARE(contact.get(u"Islocked").asBool(), False16);
        contact.call(u"Edit");
        const Variant level = contact.get(u"LockLevel");
        QCOMPARE(level.type(), VarType::Int16);
        QCOMPARE(level.asInt16(), 1);
        std::u16string f = u"44";
        contact.put(u"Data", Ref(f), DateV(toAutomationDate(QDate(2032, 2, 29))));
        // Nothing is stored before Update.
        QCOMPARE(contactById(host->show(QStringLiteral("contacts")).array(), ids.at(4))
                     .value(QStringLiteral("44"))
                     .toString(),
                 QString());
        contact.call(u"Update");
        QCOMPARE(contactById(host->show(QStringLiteral("contacts")).array(), ids.at(4))
                     .value(QStringLiteral("44"))
                     .toString(),
                 QStringLiteral("2032-02-29"));
        QCOMPARE(contact.get(u"LockLevel").asInt16(), 0);
        QCOMPARE(errorOf([&] { contact.put(u"Data", Ref(f), DateV(toAutomationDate(QDate(2033, 1, 1)))); }),
                 hosterr::NotEditing);
        QCOMPARE(errorOf([&] { contact.call(u"Update"); }), hosterr::NotEditing);
    }

    void anotherUsersLockIsSeen()
    {
        QVERIFY(host->ctl({QStringLiteral("lock"), ids.at(3)}));
        Object contact = openDatabase().getObject(u"Contact");
        std::u16string target = us(ids.at(3));
        contact.call(u"GoTo", Ref(target));
        QCOMPARE(contact.get(u"Islocked").asBool(), True16);
        contact.call(u"Edit");
        QVERIFY(contact.get(u"LockLevel").asInt16() != 1);
        QVERIFY(host->ctl({QStringLiteral("unlock"), ids.at(3)}));
        QCOMPARE(contact.get(u"Islocked").asBool(), False16);
        // A second program editing the same contact holds it too.
        Object other = openDatabase().getObject(u"Contact");
        other.call(u"GoTo", Ref(target));
        other.call(u"Edit");
        QCOMPARE(other.get(u"LockLevel").asInt16(), 1);
        QCOMPARE(contact.get(u"Islocked").asBool(), True16);
        other.call(u"Update");
        QCOMPARE(contact.get(u"Islocked").asBool(), False16);
    }

    void aClientLeavingMidEditWritesNothingAndFreesTheLock()
    {
        const QJsonObject before = contactById(host->show(QStringLiteral("contacts")).array(), ids.at(2));
        {
            QDBusConnection walker =
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("walker"));
            QVERIFY(walker.isConnected());
            ObjectFactory other;
            dbus::registerTransport(other, walker);
            Object db = other.create(u"ACTOLE.DATABASE");
            db.call(u"OpenEx", Text(u""));
            Object contact = db.getObject(u"Contact");
            std::u16string target = us(ids.at(2));
            contact.call(u"GoTo", Ref(target));
            contact.call(u"Edit");
            QCOMPARE(contact.get(u"LockLevel").asInt16(), 1);
            std::u16string f = u"26";
            contact.put(u"Data", Ref(f), Text(u"Half Written"));
            QDBusConnection::disconnectFromBus(QStringLiteral("walker"));
        }
        Object contact = openDatabase().getObject(u"Contact");
        std::u16string target = us(ids.at(2));
        contact.call(u"GoTo", Ref(target));
        QTRY_COMPARE(contact.get(u"Islocked").asBool(), False16);
        QCOMPARE(contactById(host->show(QStringLiteral("contacts")).array(), ids.at(2)), before);
    }

    void aProgramKilledMidEditWritesNothingAndFreesTheLock()
    {
        const QJsonObject before = contactById(host->show(QStringLiteral("contacts")).array(), ids.at(2));
        Object contact = openDatabase().getObject(u"Contact");
        QProcess editor;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TST_CMHOST_EDITOR"), ids.at(2));
        editor.setProcessEnvironment(env);
        editor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        editor.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(editor.waitForReadyRead(60000));
        QCOMPARE(editor.readLine().trimmed(), QByteArray("editing 1"));
        std::u16string target = us(ids.at(2));
        contact.call(u"GoTo", Ref(target));
        QCOMPARE(contact.get(u"Islocked").asBool(), True16);
        // Each program calls over a channel of its own.
        QCOMPARE(status().value(QStringLiteral("channels")).toInt(), 2);

        editor.kill();
        QVERIFY(editor.waitForFinished());
        QTRY_COMPARE(contact.get(u"Islocked").asBool(), False16);
        QCOMPARE(contactById(host->show(QStringLiteral("contacts")).array(), ids.at(2)), before);
        QTRY_COMPARE(status().value(QStringLiteral("channels")).toInt(), 1);
    }

    void noteHistoryStoresWhatTheProgramSends()
    {
        Object db = openDatabase();
        const QString when = dateTimeText(QDate(2024, 3, 9), QTime(14, 5, 7), QLocale());
        std::vector<std::int16_t> fields{25, 26, 27, 29, 6};
        std::vector<std::u16string> values{u"1", u"Called about the offer\r\nline two", us(when),
                                           us(ids.at(5)), us(users.at(1))};
        db.getObject(u"NoteHistory").call(u"Add");
        db.getObject(u"NoteHistory").call(u"SetDataEx", Ref(fields), Ref(values));
        db.getObject(u"NoteHistory").call(u"Update");
        QCOMPARE(fields.size(), std::size_t(5)); // by-reference arrays come back whole
        QCOMPARE(values.at(2), us(when));
        const QJsonArray history = host->show(QStringLiteral("history")).array();
        QCOMPARE(history.size(), 1);
        const QJsonObject h = history.at(0).toObject();
        QCOMPARE(h.value(QStringLiteral("25")).toString(), QStringLiteral("1"));
        QCOMPARE(h.value(QStringLiteral("26")).toString(),
                 QStringLiteral("Called about the offer\r\nline two"));
        QCOMPARE(h.value(QStringLiteral("27")).toString(), when);
        QCOMPARE(h.value(QStringLiteral("29")).toString(), ids.at(5));
        QCOMPARE(h.value(QStringLiteral("6")).toString(), users.at(1));
        QCOMPARE(h.value(QStringLiteral("when")).toString(), QStringLiteral("2024-03-09T14:05:07"));
    }

    void noteHistoryRejectsWhatItCannotStore_data()
    {
        QTest::addColumn<QString>("dateText");
        QTest::addColumn<bool>("knownContact");
        QTest::addColumn<int>("error");
        QTest::newRow("unreadable date text")
            << QStringLiteral("next tuesday") << true << hosterr::BadDateText;
        QTest::newRow("empty date text") << QString() << true << hosterr::BadDateText;
        QTest::newRow("unknown contact") << QString() << false << hosterr::ContactNotFound;
    }

    void noteHistoryRejectsWhatItCannotStore()
    {
        QFETCH(QString, dateText);
        QFETCH(bool, knownContact);
        QFETCH(int, error);
        if (dateText.isEmpty() && !knownContact)
            dateText = dateTimeText(QDate(2024, 1, 2), QTime(9, 0), QLocale());
        Object h = openDatabase().getObject(u"NoteHistory");
        std::vector<std::int16_t> fields{25, 26, 27, 29, 6};
        std::vector<std::u16string> values{u"1", u"x", us(dateText), knownContact ? us(ids.at(1)) : u"NOBODY",
                                           us(users.at(0))};
        h.call(u"Add");
        h.call(u"SetDataEx", Ref(fields), Ref(values));
        QCOMPARE(errorOf([&] { h.call(u"Update"); }), error);
        QCOMPARE(host->show(QStringLiteral("history")).array().size(), 0);
    }

    void noteHistoryNeedsAdd()
    {
        Object h = openDatabase().getObject(u"NoteHistory");
        std::vector<std::int16_t> fields{25};
        std::vector<std::u16string> values{u"1"};
        QCOMPARE(errorOf([&] { h.call(u"SetDataEx", Ref(fields), Ref(values)); }), hosterr::NoPendingRecord);
        QCOMPARE(errorOf([&] { h.call(u"Update"); }), hosterr::NoPendingRecord);
    }

    void databasePathAndClose()
    {
        Object db = openDatabase();
        QCOMPARE(str(db.call(u"GetDatabasePath")), QFileInfo(host->file()).canonicalFilePath());
        Object contact = db.getObject(u"Contact");
        db.call(u"Close");
        QCOMPARE(errorOf([&] { contact.get(u"Data", I2(1)); }), hosterr::Closed);
        QCOMPARE(errorOf([&] { db.getObject(u"Users"); }), hosterr::Closed);
    }

    // ------------------------------------------------------------ add-on commands

    void addOnCommands()
    {
        Object aux = factory.create(u"ACTOLE.AUXCMDS");
        const std::u16string name = u"Quorvane";
        QCOMPARE(aux.call(u"AuxCommandExists", Text(name)).toInt32(), 0);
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
        aux.call(u"DeleteAuxCommand", Text(name));
        QCOMPARE(aux.call(u"AuxCommandExists", Text(name)).toInt32(), 0);
        QCOMPARE(host->show(QStringLiteral("commands")).array().size(), 0);
    }

    // ------------------------------------------------------------ failures

    void injectedFailureReachesTheCaller()
    {
        QVERIFY(host->ctl({QStringLiteral("fail"), QStringLiteral("getcurrentid"),
                           QStringLiteral("0x80040999"), QStringLiteral("Injected failure")}));
        Object cv = contactView();
        QString description;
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
        QTest::newRow("lookup of no contact")
            << QStringLiteral("SetLookup") << QVariantList{QStringList{QStringLiteral("nobody")}}
            << hosterr::ContactNotFound;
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
        QDBusMessage call = QDBusMessage::createMethodCall(
            QLatin1String(dbus::serviceName), QLatin1String(dbus::protocol::controlPath),
            QLatin1String(dbus::protocol::controlInterface), method);
        call.setArguments(args);
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), QLatin1String(dbus::protocol::errorName));
        QVERIFY(!reply.errorMessage().isEmpty());
        QCOMPARE(reply.arguments().size(), 2);
        QCOMPARE(reply.arguments().last().toInt(), number);
        // Nothing was set up: the next call goes through.
        QCOMPARE(str(contactView().call(u"GetCurrentID")), users.at(0));
    }

    void badCallsAreAutomationErrors_data()
    {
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

// Run with TST_CMHOST_EDITOR=ID, this executable is another program: it
// starts editing that contact, says "editing" and its lock level, and waits
// to be killed.
int editUntilKilled(const QString &id)
{
    ObjectFactory factory;
    dbus::registerTransport(factory);
    Object db = factory.create(u"ACTOLE.DATABASE");
    db.call(u"OpenEx", Text(u""));
    Object contact = db.getObject(u"Contact");
    std::u16string target = us(id);
    contact.call(u"GoTo", Ref(target));
    contact.call(u"Edit");
    std::u16string field = u"26";
    contact.put(u"Data", Ref(field), Text(u"Half Written"));
    std::printf("editing %d\n", int(contact.get(u"LockLevel").asInt16()));
    std::fflush(stdout);
    for (;;)
        ::pause();
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("TST_CMHOST_EDITOR"))
        return editUntilKilled(qEnvironmentVariable("TST_CMHOST_EDITOR"));
    TestCmhost test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_cmhost.moc"
