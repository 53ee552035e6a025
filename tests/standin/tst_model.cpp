// The stand-in's objects in-process: what the program relies on where the
// contact manager's behaviour is ours to choose.
#include "model/dates.h"
#include "model/errors.h"
#include "model/progids.h"
#include "testutil.h"

#include "automation/qt/convert.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

using namespace automation;
using namespace cmhost;
using testing::errorOf;

namespace {
QString str(const Variant &v)
{
    return qs(v.asText());
}
} // namespace

// Each test gets a new host, factory and six-contact database from init, then drives the objects
// by ProgID and member name as a program would. What the objects did is checked behind their
// backs, through the host and its store. The temporary folder lives as long as the class, so files
// made by one test are still there in the next.
class TestModel : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Given to the registered ProgIDs in init, so the objects made by the factory and the tests
    // work on the same lookup, locks and store.
    std::shared_ptr<Host> host;
    ObjectFactory factory;
    // The contact IDs in the store's order: ids[0] is the contact MoveFirst lands on, and the data
    // tables name contacts by their position here.
    std::vector<QString> ids;
    std::vector<CloseReason> closes;

    // Each call makes a connection of its own, so two calls in one test stand for two programs.
    Object db()
    {
        Object d = factory.create(u"ACTOLE.DATABASE");
        d.call(u"OpenEx", Text(u""));
        return d;
    }
    // A new view each time. The current contact belongs to the host's lookup, not to the view, so
    // a view made later sees the position set before it.
    Object view()
    {
        return factory.create(u"ACTOLE.APPOBJECT")
            .getObject(u"Views")
            .getObject(u"Create", I2(1), Text(u"CV"));
    }

private slots:
    // Qt Test runs this before every test function and again for every data row, so no row sees
    // the records, locks or lookup of the one before.
    void init()
    {
        // The old factory and host go before the file of the same name is created again, so that
        // it is not replaced under a host that has it open.
        factory = ObjectFactory();
        host.reset();
        const QString file = dir.filePath(QStringLiteral("m.cmdb"));
        Store::create(file, DemoOptions{6, 2}, true);
        // The final slash is deliberate: appPathHasNoFinalSeparator expects GetAppPath to drop it.
        host = std::make_shared<Host>(dir.path() + QStringLiteral("/app/"));
        host->openDatabase(file);
        ids = host->store()->contactIds();
        registerProgIds(host, factory);
        closes.clear();
        host->onClose = [this](CloseReason r) { closes.push_back(r); };
    }
    // The default locale belongs to the whole process, and several tests change it. Resetting it
    // here also works when a test fails half-way.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void appPathHasNoFinalSeparator()
    {
        QCOMPARE(str(factory.create(u"ACTOLE.APPOBJECT").call(u"GetAppPath")),
                 dir.path() + QStringLiteral("/app"));
    }

    // The whole list is compared, so the command must give exactly one close, with the reason
    // Command. The call with a 32-bit argument comes after that comparison and is checked only for
    // raising no error.
    void commandCloses()
    {
        Object app = factory.create(u"ACTOLE.APPOBJECT");
        app.call(u"Command", I2(150));
        QCOMPARE(closes, std::vector<CloseReason>{CloseReason::Command});
        QCOMPARE(errorOf([&] { app.call(u"Command", I4(150)); }), 0); // a 32-bit 150 is the same command
    }

    void historyDateTextUnderTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("English (United States)") << QStringLiteral("en_US");
        QTest::newRow("French (France)") << QStringLiteral("fr_FR");
        QTest::newRow("German (Germany)") << QStringLiteral("de_DE");
        QTest::newRow("Japanese") << QStringLiteral("ja_JP");
    }

    void historyDateTextUnderTheLocale()
    {
        QFETCH(QString, locale);
        // Set before the text is made: dateTimeText without a locale writes in the default one,
        // and the host reads under the same default.
        QLocale::setDefault(QLocale(locale));
        // The 1st of the 12th month shows up a mix-up of day and month: the record would then say
        // 2025-01-12 instead of 2025-12-01.
        const QString text = dateTimeText(QDate(2025, 12, 1), QTime(23, 59, 58));
        Object h = db().getObject(u"NoteHistory");
        // The two arrays run in parallel, each value belonging to the field at the same index. The
        // date text is the third value, so it goes to field 27.
        std::vector<std::int16_t> fields{25, 26, 27, 29, 6};
        std::vector<std::u16string> values{u"16", u"", us(text), us(ids[3]), us(ids[0])};
        h.call(u"Add");
        h.call(u"SetDataEx", Ref(fields), Ref(values));
        h.call(u"Update");
        const auto rows = host->store()->history();
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].dateText, text);
        QCOMPARE(rows[0].when, QStringLiteral("2025-12-01T23:59:58"));
        QCOMPARE(rows[0].regarding, QString());
    }

    // One history object takes five records in turn. The same text twice, a refused one, another
    // date and then the first again would show a reading carried over from the record before. The
    // third is refused, so four rows are left.
    void historyRecordsInARowEachReadTheirOwnDate()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
        const QString first = dateTimeText(QDate(2025, 2, 1), QTime(10, 0, 0));
        const QString second = dateTimeText(QDate(2025, 3, 4), QTime(11, 30, 5));
        Object h = db().getObject(u"NoteHistory");
        std::vector<std::int16_t> fields{25, 26, 27, 29, 6};
        auto record = [&](const QString &text) {
            std::vector<std::u16string> values{u"16", u"", us(text), us(ids[1]), us(ids[0])};
            h.call(u"Add");
            h.call(u"SetDataEx", Ref(fields), Ref(values));
            return errorOf([&] { h.call(u"Update"); });
        };
        QCOMPARE(record(first), 0);
        QCOMPARE(record(first), 0);
        QCOMPARE(record(QStringLiteral("not a date")), hosterr::BadDateText);
        // The refused Update must not spoil the object: the next Add starts a record that is
        // stored as usual.
        QCOMPARE(record(second), 0);
        QCOMPARE(record(first), 0);
        const auto rows = host->store()->history();
        QStringList when;
        for (const auto &r : rows)
            when << r.when;
        QCOMPARE(when,
                 QStringList({QStringLiteral("2025-02-01T10:00:00"), QStringLiteral("2025-02-01T10:00:00"),
                              QStringLiteral("2025-03-04T11:30:05"), QStringLiteral("2025-02-01T10:00:00")}));
    }

    // What the program writes in any locale, the contact manager under the
    // same locale reads back to the same second.
    void historyDateTextOfEveryLocaleReadsBack()
    {
        // Day 14 cannot pass for a month, and 21:27:59 shows a lost afternoon marker or dropped
        // seconds.
        const QDateTime moment(QDate(2026, 12, 14), QTime(21, 27, 59));
        // Faults are gathered rather than stopping at the first, so one run names the failing
        // locales; the message is cut to 20 of them.
        QStringList faults;
        for (const QLocale &l :
             QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
            QLocale::setDefault(l);
            const QString text = dateTimeText(moment.date(), moment.time());
            const MomentReading reading = readMoment(text);
            if (reading.moment != moment.toString(Qt::ISODate))
                faults << l.name() + QStringLiteral(": ") + text + QStringLiteral(": ") + reading.problem;
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 20).join(QLatin1Char('\n'))));
    }

    // The program and the contact manager under different locales: a text
    // that every locale writing it reads alike is read so; one that means
    // different days in different locales, or is no date at all, is refused
    // with an error naming it; the record keeps the text exactly as sent.
    void historyDateTextUnderAnotherLocale_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("hostLocale");
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("when"); // empty: refused
        const QDateTime early(QDate(2025, 2, 1), QTime(10, 0, 0));
        const QDateTime late(QDate(2025, 12, 24), QTime(18, 5, 9));
        // clang-format off
        QTest::newRow("same locale") << "en_US" << "en_US" << early << "2025-02-01T10:00:00";
        QTest::newRow("German text, American host") << "de_DE" << "en_US" << early << "2025-02-01T10:00:00";
        QTest::newRow("British text, Japanese host") << "en_GB" << "ja_JP" << early << "2025-02-01T10:00:00";
        // This row and the next differ only in the date. In 12/24 the 24 cannot be a month, which
        // leaves one reading; 2/1 fits both 1 February and 2 January, so it is refused.
        QTest::newRow("American text after the 12th, Japanese host")
            << "en_US" << "ja_JP" << late << "2025-12-24T18:05:09";
        QTest::newRow("American text, 1 February or 2 January") << "en_US" << "ja_JP" << early << "";
        // The digits themselves are foreign to the host's locale here, not just the order and the
        // separators.
        QTest::newRow("Chakma digits, German host") << "ccp_BD" << "de_DE" << late << "2025-12-24T18:05:09";
        // clang-format on
    }

    void historyDateTextUnderAnotherLocale()
    {
        QFETCH(QString, program);
        QFETCH(QString, hostLocale);
        QFETCH(QDateTime, moment);
        QFETCH(QString, when);
        // The program's locale is passed explicitly and the host's becomes the default afterwards,
        // which lets one process play both sides.
        const QString text = dateTimeText(moment.date(), moment.time(), QLocale(program));
        QLocale::setDefault(QLocale(hostLocale));
        Object h = db().getObject(u"NoteHistory");
        std::vector<std::int16_t> fields{25, 26, 27, 29, 6};
        std::vector<std::u16string> values{u"16", u"", us(text), us(ids[1]), us(ids[0])};
        h.call(u"Add");
        h.call(u"SetDataEx", Ref(fields), Ref(values));
        QString description;
        const std::int32_t error = errorOf([&] { h.call(u"Update"); }, &description);
        const auto rows = host->store()->history();
        // A refusal must quote the text as sent, give the advice about the locale, and leave no
        // row behind.
        if (when.isEmpty()) {
            QCOMPARE(error, hosterr::BadDateText);
            QVERIFY2(description.contains(QLatin1Char('"') + text + QLatin1Char('"')),
                     qPrintable(description));
            QVERIFY2(description.contains(QLatin1String("same locale")), qPrintable(description));
            QVERIFY(rows.empty());
            return;
        }
        QCOMPARE(error, 0);
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].dateText, text);
        QCOMPARE(rows[0].when, when);
    }

    void historyRejectsUnknownFieldsAndMismatchedArrays()
    {
        Object h = db().getObject(u"NoteHistory");
        h.call(u"Add");
        // As many fields as values, and 25 is a known field, so only 99 can cause the first error.
        // The next call pairs three fields with two values, and the last passes a text where the
        // array of fields belongs.
        std::vector<std::int16_t> fields{25, 99};
        std::vector<std::u16string> values{u"1", u"x"};
        QCOMPARE(errorOf([&] { h.call(u"SetDataEx", Ref(fields), Ref(values)); }), hosterr::UnknownField);
        std::vector<std::int16_t> three{25, 26, 27};
        QCOMPARE(errorOf([&] { h.call(u"SetDataEx", Ref(three), Ref(values)); }), hosterr::BadValue);
        QCOMPARE(errorOf([&] { h.call(u"SetDataEx", Text(u"25"), Ref(values)); }), err::DispTypeMismatch);
        QVERIFY(host->store()->history().empty());
    }

    void datesKeepTheirTimeOfDay()
    {
        Object cv = view();
        std::u16string f = u"43";
        // A leap day with a time to the second: both must survive the way to an automation date
        // and back.
        const QDateTime moment(QDate(2024, 2, 29), QTime(16, 45, 10));
        cv.call(u"SetField", Ref(f), DateV(toAutomationDate(moment)));
        QCOMPARE(fromAutomationDate(cv.call(u"GetField", Ref(f)).asDate()), moment);
        cv.call(u"SetField", Ref(f), Text(u"")); // the empty text clears a date field
        QCOMPARE(str(cv.call(u"GetField", Ref(f))), QString());
        // A field ID may come as a number too.
        QCOMPARE(cv.call(u"GetField", I2(26)).type(), VarType::Text);
    }

    // Moving in an empty lookup raises no error; only calls that need a contact do. EOL is true
    // from the start, so a walk can tell that there is nothing to do.
    void emptyLookupHasNoCurrentContact()
    {
        host->setLookup({});
        Object cv = view();
        QCOMPARE(cv.get(u"EOL").asBool(), True16);
        cv.call(u"MoveFirst");
        cv.call(u"MoveNext");
        QCOMPARE(errorOf([&] { cv.call(u"GetCurrentID"); }), hosterr::NoCurrentContact);
        // The database file itself is attached because it surely exists, so the error can only
        // come from the missing contact.
        std::u16string p = us(dir.filePath(QStringLiteral("m.cmdb")));
        QCOMPARE(errorOf([&] { cv.call(u"AttachFile", Ref(p)); }), hosterr::NoCurrentContact);
        // Brings back the lookup that the empty one replaced, with its first contact current.
        cv.call(u"LookupPrevious");
        QCOMPARE(str(cv.call(u"GetCurrentID")), ids[0]);
    }

    void contactMadeCurrentByItsRow_data()
    {
        QTest::addColumn<QList<int>>("lookup"); // contact positions; the window showed all six
        QTest::addColumn<int>("row");           // the row the window showed the contact in
        QTest::addColumn<int>("contact");
        QTest::addColumn<int>("current"); // the lookup's position then; -1: refused
        QTest::newRow("the row holds it") << QList<int>{0, 1, 2, 3, 4, 5} << 4 << 4 << 4;
        QTest::newRow("the first row") << QList<int>{0, 1, 2, 3, 4, 5} << 0 << 0 << 0;
        // The expected position counts within the lookup, not within ids: in {1, 4, 5} contact 4
        // stands at position 1, though the window showed it in row 4.
        QTest::newRow("the lookup changed: found elsewhere") << QList<int>{1, 4, 5} << 4 << 4 << 1;
        QTest::newRow("the lookup shrank: row past its end") << QList<int>{2, 5} << 5 << 5 << 1;
        QTest::newRow("no longer in the lookup") << QList<int>{1, 2} << 4 << 4 << -1;
    }

    void contactMadeCurrentByItsRow()
    {
        QFETCH(QList<int>, lookup);
        QFETCH(int, row);
        QFETCH(int, contact);
        QFETCH(int, current);
        std::vector<QString> wanted;
        for (int i : lookup)
            wanted.push_back(ids[std::size_t(i)]);
        host->setLookup(wanted);
        // Kept because a refused call must leave the current contact where it was.
        const std::size_t before = host->lookup().pos;
        const int error = errorOf([&] { host->setCurrentAt(std::size_t(row), ids[std::size_t(contact)]); });
        if (current < 0) {
            QCOMPARE(error, hosterr::ContactNotFound);
            QCOMPARE(host->lookup().pos, before);
            return;
        }
        QCOMPARE(error, 0);
        QCOMPARE(host->lookup().pos, std::size_t(current));
        QCOMPARE(str(view().call(u"GetCurrentID")), ids[std::size_t(contact)]);
    }

    // EOL is already true while the last contact is current, so a walk must handle the contact
    // before it tests EOL, or it would miss this one. MoveNext at the end stays on the contact.
    void lookupOfOneContactIsAtItsEndAtOnce()
    {
        host->setLookup({ids[4]});
        Object cv = view();
        cv.call(u"MoveFirst");
        QCOMPARE(cv.get(u"EOL").asBool(), True16);
        cv.call(u"MoveNext");
        QCOMPARE(str(cv.call(u"GetCurrentID")), ids[4]);
    }

    // Edit takes the lock and Data holds the new value in the object, where it reads back before
    // any Update. MoveNext then gives up both the value and the lock, and the store keeps the old
    // company.
    void movingAwayDropsAnUnfinishedEdit()
    {
        Object contact = db().getObject(u"Contact");
        contact.call(u"MoveFirst");
        contact.call(u"Edit");
        std::u16string f = u"25";
        contact.put(u"Data", Ref(f), Text(u"Pending Ltd"));
        QCOMPARE(str(contact.get(u"Data", Ref(f))), QStringLiteral("Pending Ltd")); // the edit reads back
        // No owner is passed, so the lock of this very edit counts as another's.
        QVERIFY(host->lockedByOther(ids[0], nullptr));
        contact.call(u"MoveNext");
        QVERIFY(!host->lockedByOther(ids[0], nullptr));
        QVERIFY(*host->store()->field(ids[0], field::Company) != QStringLiteral("Pending Ltd"));
        QCOMPARE(contact.get(u"LockLevel").asInt16(), 0);
    }

    void releasingTheObjectsFreesTheirLocks()
    {
        {
            Object contact = db().getObject(u"Contact");
            contact.call(u"MoveFirst");
            contact.call(u"Edit");
            QVERIFY(host->lockedByOther(ids[0], nullptr));
        }
        QVERIFY(!host->lockedByOther(ids[0], nullptr));
    }

    void lookupFilesThatCannotBeRead_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<int>("error");
        // The content is not used in this row, as no file is written; the last row has the same
        // content but does write the file.
        QTest::newRow("missing") << QByteArray() << false << int(err::FileNotFound);
        QTest::newRow("not a lookup") << QByteArray("hello\n") << true << int(hosterr::BadLookupFile);
        QTest::newRow("empty") << QByteArray() << true << int(hosterr::BadLookupFile);
    }

    void lookupFilesThatCannotBeRead()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        QFETCH(int, error);
        const QString file = dir.filePath(QStringLiteral("x.lku"));
        // The folder outlives each row, so a file left by an earlier one would spoil the missing
        // case.
        QFile::remove(file);
        if (exists) {
            // The file closes at the end of this block, so its content is written out before
            // LoadLookUpQuery reads it.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        Object contact = db().getObject(u"Contact");
        QCOMPARE(errorOf([&] { contact.call(u"LoadLookUpQuery", Text(us(file))); }), error);
        // The record set is unchanged: still every contact.
        contact.call(u"MoveFirst");
        QCOMPARE(str(contact.get(u"Data", I2(1))), ids[0]);
    }

    void injectedFailureHitsTheNextCallOnly()
    {
        // The name is matched whatever its case, and the failure waits for that member: OpenEx and
        // the getObject calls in between go through. The first isEOF uses it up and the second
        // answers normally.
        host->failNext(QStringLiteral("ISEOF"), 91, QStringLiteral("boom"));
        Object contact = db().getObject(u"Contact");
        QCOMPARE(errorOf([&] { contact.get(u"isEOF"); }), 91);
        QCOMPARE(contact.get(u"isEOF").asBool(), False16);
    }

    void connectionsOfADatabaseNoLongerOpenAreClosed_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("another database opened") << QStringLiteral("other");
        QTest::newRow("another database, then this one again") << QStringLiteral("back");
        QTest::newRow("the database closed") << QStringLiteral("closed");
    }

    void connectionsOfADatabaseNoLongerOpenAreClosed()
    {
        QFETCH(QString, change);
        const QString first = host->store()->path();
        const QString other = dir.filePath(QStringLiteral("other.cmdb"));
        QFile::remove(other);
        Store::create(other, DemoOptions{2, 1});
        const QString company = *host->store()->field(ids[0], field::Company);

        // A program edits the first contact.
        Object stale = db();
        // Both objects come from the same connection, so all three must report Closed once its
        // database is no longer the open one, even when the same file has been opened again.
        Object contact = stale.getObject(u"Contact");
        Object history = stale.getObject(u"NoteHistory");
        contact.call(u"MoveFirst");
        contact.call(u"Edit");
        std::u16string f = u"25";
        contact.put(u"Data", Ref(f), Text(u"Stale Ltd"));

        // Another program, or the user, opens another database (and maybe this one again).
        Object app = factory.create(u"ACTOLE.APPOBJECT");
        if (change == QLatin1String("closed")) {
            host->closeDatabase();
        } else {
            app.call(u"OpenFile", Text(us(other)));
            if (change == QLatin1String("back"))
                app.call(u"OpenFile", Text(us(first)));
        }

        // The first program's connection is closed: nothing it does reaches a database.
        QCOMPARE(errorOf([&] { stale.call(u"GetDatabasePath"); }), hosterr::Closed);
        QCOMPARE(errorOf([&] { contact.call(u"Update"); }), hosterr::Closed);
        QCOMPARE(errorOf([&] { history.call(u"Add"); }), hosterr::Closed);
        // Read through a store of its own, since the host may by now have another database open,
        // or none.
        QCOMPARE(*Store::open(first, Store::Mode::ReadOnly)->field(ids[0], field::Company), company);

        // Its edit still holds the contact: a second program reads it locked.
        if (change == QLatin1String("back")) {
            Object second = db().getObject(u"Contact");
            second.call(u"MoveFirst");
            QCOMPARE(second.call(u"IsLocked").asBool(), True16);
            // Edit on a contact held elsewhere raises no error; the program learns of it from
            // LockLevel, which is 2 here and 0 when no edit is open.
            second.call(u"Edit");
            QCOMPARE(second.get(u"LockLevel").asInt16(), std::int16_t(2));
        }
        // Until it lets go; then it may connect again, to the database open now.
        stale.call(u"Close");
        // Close still frees the lock, although the other calls on this connection were refused.
        QVERIFY(!host->lockedByOther(ids[0], nullptr));
        // With no database open there is nothing to connect to, so the closed row stops here.
        if (change != QLatin1String("closed")) {
            stale.call(u"OpenEx", Text(u""));
            QCOMPARE(str(stale.call(u"GetDatabasePath")), host->store()->path());
        }
    }

    void openFileSwitchesTheDatabase()
    {
        const QString other = dir.filePath(QStringLiteral("other.cmdb"));
        QFile::remove(other);
        Store::create(other, DemoOptions{2, 1});
        Object before = db();
        Object app = factory.create(u"ACTOLE.APPOBJECT");
        app.call(u"OpenFile", Text(us(other)));
        // The host reports the resolved path, which can differ from the one passed in when the
        // temporary folder lies behind a symbolic link.
        QCOMPARE(str(db().call(u"GetDatabasePath")), QFileInfo(other).canonicalFilePath());
        // A file that does not exist is refused, and the host still has a database open
        // afterwards.
        QCOMPARE(errorOf([&] { app.call(u"OpenFile", Text(us(dir.filePath(QStringLiteral("nope.cmdb"))))); }),
                 err::FileNotFound);
        QVERIFY(host->isOpen());
    }
};

QTEST_GUILESS_MAIN(TestModel)
#include "tst_model.moc"
