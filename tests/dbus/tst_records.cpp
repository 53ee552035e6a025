// The cmhost process driven through the automation layer over a private bus:
// the database's own objects as the program calls them (users, the contact and
// its record sets, editing and its lock, history), and what a program that
// leaves or is killed in the middle of an edit leaves behind.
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
using testing::contactById;
using testing::errorOf;
using testing::ServedHost;
using testing::str;

// Runs a fresh cmhost for each test and data row, calls it through proxies, and checks the result
// from a second side: host->show reads back what the host holds, and host->ctl changes it from
// outside the proxies. Most tests open the database, fetch a sub-object, place it on a contact and
// then read, walk or edit. An edit goes GoTo, Edit, put, Update, and a history note goes Add,
// SetDataEx, Update; nothing is stored before Update. The test of a killed program starts this
// same executable again, and main sends that copy to editUntilKilled instead of the tests.
class TestRecords : public testing::ServedHostTest {
    Q_OBJECT

private slots:
    // QtTest calls this before each test function and each data row. If a check here fails, QtTest
    // leaves that test out, so no test runs against a host that did not come up.
    void init()
    {
        // An empty text means the host was made; anything else is the reason it was not, shown as
        // the failure message. It has to be made before serve() is called on it.
        const QString why = served.make();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY2(host->serve(), qPrintable(host->serverErrors()));
    }

    // Positions run from 1 to the count while the test's list runs from 0, so position 1 must give
    // users.at(0) and position 3 users.at(2).
    void usersCountFromOne()
    {
        Object u = openDatabase().getObject(u"Users");
        const Variant count = u.get(u"Count");
        QCOMPARE(count.type(), VarType::Int16);
        QCOMPARE(count.asInt16(), 3);
        for (std::int16_t i = 1; i <= 3; ++i) {
            // The argument goes by reference, so the call could write to it. A copy keeps the loop
            // counter out of reach, and the comparison after the call shows that the position came
            // back unchanged.
            std::int16_t pos = i;
            QCOMPARE(str(u.call(u"UniqueID", Ref(pos))), users.at(i - 1));
            QCOMPARE(pos, i);
        }
        QCOMPARE(str(u.get(u"CurrentUserId")), users.at(0));
        // With three users, 0 and 4 lie just outside the valid range on either side. -1 checks
        // that a negative position is refused too and does not count from the end.
        for (std::int16_t bad : {std::int16_t(0), std::int16_t(4), std::int16_t(-1)}) {
            std::int16_t pos = bad;
            QCOMPARE(errorOf([&] { u.call(u"UniqueID", Ref(pos)); }), hosterr::OutOfRange);
        }
    }

    // Reads single fields after GoTo, then walks the whole set on the same object. Field 1 is the
    // contact's ID, which is what GoTo takes and what the walk collects.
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
        // GoTo left the object on users.at(1), so the walk has to be put back at the start or it
        // would not be sure to cover the contacts before that one.
        contact.call(u"MoveFirst");
        while (contact.get(u"isEOF").asBool() == False16) {
            seen << str(contact.get(u"Data", I2(1)));
            contact.call(u"MoveNext");
        }
        // Equal lists mean that every contact came up once and in the order of ids, with none
        // skipped at either end.
        QCOMPARE(seen, ids);
        QCOMPARE(contact.get(u"IsEOF").asBool(), True16); // any case
        // The walk has gone past the last contact. Reading a field there raises an error instead
        // of giving an empty value, so a loop must test isEOF before each read.
        QCOMPARE(errorOf([&] { contact.get(u"Data", I2(1)); }), hosterr::NoCurrentContact);
    }

    // The lookup is given as contacts 6, 1, 4 but the walk must give 1, 4, 6: a loaded lookup
    // limits which contacts are seen and does not set their order.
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

        // The two failures differ: loading a file that is not there gives FileNotFound, while
        // saving into a folder that is not there gives PathNotFound.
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
        // This relies on the saved lookup holding the ID as plain UTF-8 text. If nothing were
        // replaced, the lookup would still find its contact and the isEOF check at the end would
        // fail.
        text.replace(ids.at(2).toUtf8(), "GONE-GONE");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        Object contact = openDatabase().getObject(u"Contact");
        contact.call(u"LoadLookUpQuery", Text(us(file)));
        // MoveFirst on an empty set must not raise an error. It leaves isEOF true, so a walk loop
        // like those above makes no turn at all.
        contact.call(u"MoveFirst");
        QCOMPARE(contact.get(u"isEOF").asBool(), True16);
    }

    // Follows the lock level through one edit: Edit takes it to 1, and Update stores the change
    // and brings it back to 0.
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
        // The field number is passed as text here, while the reads above pass it as a 16-bit
        // number. The date goes in as a date value and the host shows it as ISO text, so 29
        // February 2032 must read 2032-02-29.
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
        // Update ended the edit, so a further put and a second Update are both refused until Edit
        // is called again.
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
        // Edit on a contact locked elsewhere raises no error. A caller learns that it did not get
        // the lock by reading LockLevel, where 1 means that it did.
        contact.call(u"Edit");
        QVERIFY(contact.get(u"LockLevel").asInt16() != 1);
        QVERIFY(host->ctl({QStringLiteral("unlock"), ids.at(3)}));
        // The refused Edit above must leave no lock of its own behind, or the contact would still
        // read as locked here.
        QCOMPARE(contact.get(u"Islocked").asBool(), False16);
        // A second program editing the same contact holds it too.
        Object other = openDatabase().getObject(u"Contact");
        // Both objects are used from this one process, so the lock is told apart by the object
        // that edits and not by the program: contact sees it as locked although the same program
        // holds it.
        other.call(u"GoTo", Ref(target));
        other.call(u"Edit");
        QCOMPARE(other.get(u"LockLevel").asInt16(), 1);
        QCOMPARE(contact.get(u"Islocked").asBool(), True16);
        other.call(u"Update");
        QCOMPARE(contact.get(u"Islocked").asBool(), False16);
    }

    // The edit is broken off after put and before Update. The contact is then compared as a whole
    // with its state from before, so a change to any field would show.
    void aClientLeavingMidEditWritesNothingAndFreesTheLock()
    {
        const QJsonObject before = contactById(host->show(QStringLiteral("contacts")).array(), ids.at(2));
        {
            // A named connection of its own, with a factory registered on it, makes the host see
            // these calls as coming from another client than the test's usual one.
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
        // The host learns of the departure in its own time, so this is tried again until the lock
        // is free. The contact is compared after that, once the host has dealt with the client
        // that left.
        QTRY_COMPARE(contact.get(u"Islocked").asBool(), False16);
        QCOMPARE(contactById(host->show(QStringLiteral("contacts")).array(), ids.at(2)), before);
    }

    void aProgramKilledMidEditWritesNothingAndFreesTheLock()
    {
        const QJsonObject before = contactById(host->show(QStringLiteral("contacts")).array(), ids.at(2));
        Object contact = openDatabase().getObject(u"Contact");
        QProcess editor;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Starting from a copy of the test's own environment keeps the child on the same session
        // bus; the added variable makes it an editor of this contact.
        env.insert(QStringLiteral("TST_CMHOST_EDITOR"), ids.at(2));
        editor.setProcessEnvironment(env);
        // The child's error output goes straight to the test's, which leaves its standard output
        // to carry the one line read below.
        editor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        editor.start(QCoreApplication::applicationFilePath(), {});
        // That line is printed after the child's put, so once it arrives the edit is under way
        // with a changed field not yet stored. The 1 at its end is the lock level.
        QVERIFY(editor.waitForReadyRead(60000));
        QCOMPARE(editor.readLine().trimmed(), QByteArray("editing 1"));
        std::u16string target = us(ids.at(2));
        contact.call(u"GoTo", Ref(target));
        QCOMPARE(contact.get(u"Islocked").asBool(), True16);
        // Each program calls over a channel of its own.
        QCOMPARE(status().value(QStringLiteral("channels")).toInt(), 2);

        // On Unix this sends SIGKILL, so no destructor runs in the child and nothing is released
        // in an orderly way. The host has to notice the loss by itself.
        editor.kill();
        QVERIFY(editor.waitForFinished());
        QTRY_COMPARE(contact.get(u"Islocked").asBool(), False16);
        QCOMPARE(contactById(host->show(QStringLiteral("contacts")).array(), ids.at(2)), before);
        QTRY_COMPARE(status().value(QStringLiteral("channels")).toInt(), 1);
    }

    void noteHistoryStoresWhatTheProgramSends()
    {
        Object db = openDatabase();
        // The text is written in this process's default locale and the host must read it back as a
        // date. It keeps the text as sent in field 27 and the parsed moment under "when", as
        // 2024-03-09T14:05:07.
        const QString when = dateTimeText(QDate(2024, 3, 9), QTime(14, 5, 7), QLocale());
        // The two arrays run in parallel: fields[i] names the field that values[i] goes into, so
        // field 29 gets the contact's ID and field 6 the user's.
        std::vector<std::int16_t> fields{25, 26, 27, 29, 6};
        std::vector<std::u16string> values{u"1", u"Called about the offer\r\nline two", us(when),
                                           us(ids.at(5)), us(users.at(1))};
        // The reference is fetched anew for each step, yet all three work on one pending record.
        // The record must therefore outlive the reference that Add was called on.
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
        // The empty date only marks this row: the test puts a readable one in its place, so that
        // the unknown contact is the one thing wrong.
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
        // Add and SetDataEx take the bad values without complaint, and the error comes from
        // Update. The history must still be empty afterwards, so a refused note is not stored in
        // part.
        QCOMPARE(errorOf([&] { h.call(u"Update"); }), error);
        QCOMPARE(host->show(QStringLiteral("history")).array().size(), 0);
    }

    // Without Add there is no pending record, so setting values and storing them both fail with
    // the same error.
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
        // The host gives the path with links resolved, so the expected one is made canonical as
        // well.
        QCOMPARE(str(db.call(u"GetDatabasePath")), QFileInfo(host->file()).canonicalFilePath());
        Object contact = db.getObject(u"Contact");
        // Close also ends objects handed out earlier: contact was fetched before it and still
        // fails with Closed afterwards, as does asking the database for a new object.
        db.call(u"Close");
        QCOMPARE(errorOf([&] { contact.get(u"Data", I2(1)); }), hosterr::Closed);
        QCOMPARE(errorOf([&] { db.getObject(u"Users"); }), hosterr::Closed);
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
    // Standard output is a pipe here and so is buffered in full. Without the flush the line would
    // stay in this process and the parent would wait out its 60 seconds.
    std::fflush(stdout);
    // pause() returns after a signal that was handled, hence the loop. As the function does not
    // return, the proxies above are not destroyed and the edit stays open.
    for (;;)
        ::pause();
}

int main(int argc, char *argv[])
{
    // The application object is needed by both branches. The variable is checked before the tests
    // are set up, so the child runs none of them and starts no further copies.
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("TST_CMHOST_EDITOR"))
        return editUntilKilled(qEnvironmentVariable("TST_CMHOST_EDITOR"));
    TestRecords test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_records.moc"
