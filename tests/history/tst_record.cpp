// The record command over its three scopes, with the system date field
// update and the lock veto, against the recording contact-manager double.
#include "historyfixture.h"

#include "automation/error.h"

#include <QTest>

using namespace testing;
using automation::Variant;
using ui::Ctl;

namespace {

// The date the tests expect in the system date field and, with a time added, in the records. The
// stored values built by storedValue() are placed a day before, on or after it, so changing it
// moves the whole set together.
const QDate Today(2026, 12, 14);

// The date text a record must carry is the date at 10:00:00. The field update is checked against
// the date alone, so the two values differ in their time part.
QString dateTimeOfRecord()
{
    return automation::dateTimeText(Today, QTime(10, 0, 0));
}

// The logged calls that store one record. The values go in as type, regarding, date, contact and
// user, the same order record() uses, and both spell the same default regarding text. Change one
// and the other must follow, or the call log and the stored records will disagree.
QStringList recordLines(const QString &type, const QString &contactId,
                        const QString &regarding = QStringLiteral("Quarterly review"))
{
    return historyLines({type, regarding, dateTimeOfRecord(), contactId, QStringLiteral("U-2")});
}

HistoryRecord record(const QString &type, const QString &contactId)
{
    return {automation::us(type), u"Quarterly review", automation::us(dateTimeOfRecord()),
            automation::us(contactId), u"U-2"};
}

// The user is looked up before anything that depends on the scope, so these two calls head the
// expected list of the current contact, the walk and the empty record set alike.
const QStringList RecordManager = {QStringLiteral("db.Users()"),
                                   QStringLiteral("users.UniqueID(Int16Ref 2)")};

// Reading and writing the field are the same member with different arguments. Without a suffix
// this is the read, contact.Data(TextRef "42"); a suffix of a comma and a date goes in before the
// closing bracket and makes it the write.
QString field42(const QString &suffix = QString())
{
    return QStringLiteral("contact.Data(TextRef \"42\"") + suffix + QStringLiteral(")");
}

// The field update of an unlocked contact.
QStringList fieldWrite()
{
    // The order matters to the walk test: a contact reported locked leaves after the first call,
    // one whose lock level forbids writing leaves after the third, and the write and Update follow
    // only when both tests pass.
    return {QStringLiteral("contact.Islocked()"), QStringLiteral("contact.Edit()"),
            QStringLiteral("contact.LockLevel()"), field42(QStringLiteral(", ") + dateArg(Today)),
            QStringLiteral("contact.Update()")};
}

QString lockedPrompt(const QString &name)
{
    // The name is put in as it is, so an empty one leaves two spaces in a row.
    // lockedContactWithoutName() spells that text out instead of calling this.
    return QStringLiteral("Please note that ") + name +
           QStringLiteral(" record is locked and cannot be processed at this time");
}

// Turns the words used in the data rows into a stored field value, so that a row reads as a
// sentence. The words must match exactly, because an unknown one ends the program.
Variant storedValue(const QString &kind)
{
    // An automation date counts days, with the time of day as the fraction. Adding or taking 1
    // therefore moves a full day and leaves the time alone.
    const double today = automation::toAutomationDate(Today).value;
    if (kind == QLatin1String("empty text"))
        return Variant::text(u"");
    if (kind == QLatin1String("nothing"))
        return Variant();
    if (kind == QLatin1String("day before"))
        return Variant::date({today - 1});
    if (kind == QLatin1String("same day"))
        return Variant::date({today});
    // Three quarters of a day is 18:00, still the same calendar day but a larger number than the
    // date alone.
    if (kind == QLatin1String("same day, afternoon"))
        return Variant::date({today + 0.75});
    if (kind == QLatin1String("day after"))
        return Variant::date({today + 1});
    // Text with a time of 09:15 has to be converted to a date before it can be compared, which a
    // date variant does not need.
    if (kind == QLatin1String("day before, as text"))
        return Variant::text(automation::us(automation::dateTimeText(Today.addDays(-1), QTime(9, 15, 0))));
    // Text that no conversion can read as a date. The failure tests expect a type mismatch from
    // it.
    if (kind == QLatin1String("not a date"))
        return Variant::text(u"soon");
    // qFatal does not return, so no value is needed after it, and a misspelt row stops the run
    // instead of testing the wrong value.
    qFatal("unknown stored value %s", qPrintable(kind));
}

} // namespace

// Presses OK on a prepared fixture and compares the full list of logged calls, the records stored,
// the boxes shown and the form's state. The current contact goes through the view object cv, while
// the lookup and all contacts go through the record set of contact, so each path has its own
// expected calls. Tests with a _data slot run once for each row, with a new fixture each time. The
// two failure tests split by who reports: cmdOK_Click ends the command, WriteToSystemField lets
// the walk go on.
class TestRecord : public QObject {
    Q_OBJECT

private slots:
    void currentContact_data();
    void currentContact();
    void regardingStoredAsTyped_data();
    void regardingStoredAsTyped();
    void walk_data();
    void walk();
    void walkWithoutFieldMakesNoLockTest();
    void emptyRecordSetRecordsNothing();
    void lockedContactWithoutName();
    void failures_data();
    void failures();
    void fieldUpdateFailures_data();
    void fieldUpdateFailures();
};

void TestRecord::currentContact_data()
{
    QTest::addColumn<QString>("activity");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("reads");    // GetField calls
    QTest::addColumn<bool>("written"); // SetField made

    // clang-format off
    QTest::newRow("field empty: written without comparing") << "Call" << 0 << "empty text" << "1" << 1 << true;
    QTest::newRow("field unset: written")                   << "Call" << 0 << "nothing" << "1" << 1 << true;
    // The field is read twice here and once in the rows above: an empty or unset value is settled
    // by the first read, and a comparison costs a second.
    QTest::newRow("stored the day before: advanced")        << "Call" << 0 << "day before" << "1" << 2 << true;
    QTest::newRow("stored as text, earlier: advanced")      << "Call" << 0 << "day before, as text" << "1" << 2 << true;
    // The date must be later than the stored one to replace it, so an equal date leaves the field
    // alone. The record is still stored.
    QTest::newRow("stored the same day: kept")              << "Call" << 0 << "same day" << "1" << 2 << false;
    // The stored number is 0.75 greater than the date picked, so the field is not set back to the
    // start of the day.
    QTest::newRow("stored the same afternoon: kept")        << "Call" << 0 << "same day, afternoon" << "1" << 2 << false;
    QTest::newRow("stored the day after: kept")             << "Call" << 0 << "day after" << "1" << 2 << false;
    // This activity has no field to advance. The empty stored value would call for a write in the
    // first row, but here not even a read is made.
    QTest::newRow("no field: no field touched")             << "Note" << -1 << "empty text" << "100" << 0 << false;
    // clang-format on
}

void TestRecord::currentContact()
{
    QFETCH(QString, activity);
    QFETCH(int, result);
    QFETCH(QString, stored);
    QFETCH(QString, type);
    QFETCH(int, reads);
    QFETCH(bool, written);

    HistoryFixture f;
    f.chooseActivity(activity, result);
    f.host.cv->returns(u"GetField", storedValue(stored));
    // The contact's lock state does not matter for the current contact.
    f.host.contact->returns(u"Islocked", Variant::boolean(true));

    QVERIFY(f.pressOK());

    // The expected calls are built in the order they must happen and compared as one list, so an
    // extra, missing or misplaced call fails the test.
    QStringList expected = RecordManager;
    expected << QStringLiteral("views.Create(Int16 1, Text \"CV\")") << QStringLiteral("cv.GetCurrentID()");
    for (int i = 0; i < reads; ++i)
        expected << QStringLiteral("cv.GetField(TextRef \"42\")");
    // The write comes before the record is stored. Swapping the two would change what is left
    // behind when one of them fails.
    if (written)
        expected << QStringLiteral("cv.SetField(TextRef \"42\", ") + dateArg(Today) + QStringLiteral(")");
    expected << recordLines(type, QStringLiteral("V1"));
    expected << HistoryFixture::unloadLine();
    QCOMPARE(f.calls(), expected);
    QCOMPARE(f.records, std::vector<HistoryRecord>{record(type, QStringLiteral("V1"))});
    // The contact was set up as locked, so an empty list here shows that the lock brings up no
    // message in this scope.
    QVERIFY(f.fakes.messageBox.shown.empty());
    QCOMPARE(f.form->strContactID, QStringLiteral("V1"));
    QCOMPARE(f.form->strUserID, QStringLiteral("U-2"));
}

void TestRecord::regardingStoredAsTyped_data()
{
    QTest::addColumn<QString>("regarding");

    QString large;
    // Whole lines are added until the text reaches 65,536 characters, then the excess is cut.
    // QString counts UTF-16 units, and each character of the line takes one unit, so the cut
    // cannot split a character.
    while (large.size() < 64 * 1024)
        large += QStringLiteral("Line of a long note, with digits 0123456789 and ümlauts.\r\n");
    large.truncate(64 * 1024);

    // clang-format off
    QTest::newRow("empty")             << QString();
    // Both kinds of line end are mixed, and the text ends with one, so converting or trimming line
    // ends would show.
    QTest::newRow("several lines")     << QStringLiteral("First line\r\nSecond line\nThird line\r\n");
    // The emoji takes two UTF-16 units and the Arabic runs right to left. The quotes would show
    // any escaping.
    QTest::newRow("non-Latin letters") << QStringLiteral("Встреча — 会議 — لقاء — 🙂 — \"quoted\", 'single'");
    QTest::newRow("64 KiB")            << large;
    // clang-format on
}

void TestRecord::regardingStoredAsTyped()
{
    QFETCH(QString, regarding);

    HistoryFixture f;
    f.chooseActivity(QStringLiteral("Note"));
    f.controls.setText(Ctl::txtRegarding, regarding);

    QVERIFY(f.pressOK());

    QCOMPARE(f.records.size(), 1u);
    // Index 1 is the regarding text in the order set by record(). The comparison is exact, unit by
    // unit.
    QVERIFY(f.records[0][1] == automation::us(regarding));
}

void TestRecord::walk_data()
{
    QTest::addColumn<bool>("lookup");
    // clang-format off
    QTest::newRow("current lookup") << true;
    QTest::newRow("all contacts")   << false;
    // clang-format on
}

// The walk over the database connection's record set: each contact's field
// is compared on its own, locked contacts are told of once and vetoed.
void TestRecord::walk()
{
    QFETCH(bool, lookup);

    HistoryFixture f;
    f.chooseActivity(QStringLiteral("Call"), 0);
    f.controls.choose(lookup ? Ctl::optLookup : Ctl::optAll);
    const Variant sameDay = storedValue(QStringLiteral("same day"));
    // Each contact takes a different way through the walk: written, reported locked, not writable
    // by its lock level, advanced after a comparison, kept after a comparison, and left out of the
    // lookup. The last number is the lock level, where 1 lets the write go on and 2 stops it. The
    // second list names the members of the lookup.
    f.setContacts(
        {
            {QStringLiteral("C1"), QStringLiteral("Ann"), Variant::text(u""), false, 1},
            {QStringLiteral("C2"), QStringLiteral("Bob"), Variant::text(u""), true, 1},  // reported locked
            {QStringLiteral("C3"), QStringLiteral("Cid"), Variant::text(u""), false, 2}, // not writable
            {QStringLiteral("C4"), QStringLiteral("Dee"), storedValue(QStringLiteral("day before")), false,
             1},
            {QStringLiteral("C5"), QStringLiteral("Eve"), sameDay, false, 1},
            {QStringLiteral("C6"), QStringLiteral("Fay"), Variant::text(u""), false, 1}, // outside the lookup
        },
        {QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C3"), QStringLiteral("C4"),
         QStringLiteral("C5")});

    // What box the walk shows, it shows on the window's thread, and waits:
    // nothing reaches the contact manager until it is answered.
    QList<int> callsWhileShown;
    // Runs while a box is showing. Waiting 20 ms with the event loop running gives the walk's
    // thread time to go on if it did not wait for the answer, and any call it made would raise the
    // count above 0.
    f.fakes.messageBox.onShow = [&](const ShownBox &) {
        const qsizetype before = f.host.log->calls().size();
        QTest::qWait(20);
        callsWhileShown << int(f.host.log->calls().size() - before);
    };

    QVERIFY(f.pressOK());

    QStringList expected = RecordManager;
    // The lookup the contact manager shows now, saved and loaded.
    if (lookup)
        expected << QStringLiteral("app.SaveCurrentLookup(Text \"/opt/quorvane/~currentLU.lku\")")
                 << QStringLiteral("contact.LoadLookUpQuery(Text \"/opt/quorvane/~currentLU.lku\")");
    // How many contacts there are, asked once before the walk.
    expected << QStringLiteral("contact.RecordCount()") << QStringLiteral("contact.MoveFirst()");
    // Each contact begins with the test for the end of the set, its ID and the first read of its
    // field. The argument is not used by the lambda; it marks in the list below which contact the
    // calls belong to.
    auto contactStart = [&](const QString &) {
        expected << QStringLiteral("contact.isEOF()") << QStringLiteral("contact.Data(Int16 1)") << field42();
    };
    contactStart("C1");
    expected << fieldWrite() << recordLines("1", "C1") << QStringLiteral("contact.MoveNext()");
    contactStart("C2");
    // A contact reported locked gets no Edit, no write and no record lines. The walk just moves
    // on.
    expected << QStringLiteral("contact.Islocked()") << QStringLiteral("contact.Data(Int16 26)")
             << QStringLiteral("contact.MoveNext()");
    contactStart("C3");
    // This contact passes the first lock question and is stopped only by the lock level, after
    // Edit. Neither a write nor an Update follows, and no record is stored.
    expected << QStringLiteral("contact.Islocked()") << QStringLiteral("contact.Edit()")
             << QStringLiteral("contact.LockLevel()") << QStringLiteral("contact.Data(Int16 26)")
             << QStringLiteral("contact.MoveNext()");
    contactStart("C4");
    // The second read belongs to the comparison. The stored day is earlier, so the field is
    // written before the record.
    expected << field42() << fieldWrite() << recordLines("1", "C4") << QStringLiteral("contact.MoveNext()");
    contactStart("C5");
    // The same day needs no write, so the lock is not asked about either. The contact still gets
    // its record.
    expected << field42() << recordLines("1", "C5") << QStringLiteral("contact.MoveNext()");
    if (!lookup) {
        contactStart("C6");
        expected << fieldWrite() << recordLines("1", "C6") << QStringLiteral("contact.MoveNext()");
    }
    // The test that ends the walk. It makes one more isEOF than there are contacts: 6 for the
    // lookup, 7 for all.
    expected << QStringLiteral("contact.isEOF()");
    expected << HistoryFixture::unloadLine();
    QCOMPARE(f.calls(), expected);

    // C2 and C3 are missing because a vetoed contact gets neither its field update nor its record.
    std::vector<HistoryRecord> records = {record("1", "C1"), record("1", "C4"), record("1", "C5")};
    if (!lookup)
        records.push_back(record("1", "C6"));
    QCOMPARE(f.records, records);

    // One message per locked contact, in the order of the walk.
    QCOMPARE(f.fakes.messageBox.shown.size(), 2u);
    QCOMPARE(f.fakes.messageBox.shown[0].prompt, lockedPrompt(QStringLiteral("Bob")));
    QCOMPARE(f.fakes.messageBox.shown[1].prompt, lockedPrompt(QStringLiteral("Cid")));
    for (const auto &box : f.fakes.messageBox.shown) {
        QCOMPARE(box.title, QStringLiteral("Contact locked"));
        QCOMPARE(box.buttons, platform::MessageBox::Buttons::Ok);
        QVERIFY(box.onWindowThread);
    }
    // Two boxes were shown, and during each one no call reached the contact manager.
    QCOMPARE(callsWhileShown, QList<int>({0, 0}));
    // The walk itself ran off the window's thread.
    QVERIFY(!f.contactThreads.contains(QThread::currentThread()));

    // The field receives the date without a time. The vetoed contacts keep their empty text, C5
    // its equal date, and C6 changes only when all contacts are walked.
    const Variant picked = Variant::date(automation::toAutomationDate(Today));
    QVERIFY(f.contacts[0].stored == picked);
    QVERIFY(f.contacts[1].stored == Variant::text(u""));
    QVERIFY(f.contacts[2].stored == Variant::text(u""));
    QVERIFY(f.contacts[3].stored == picked);
    QVERIFY(f.contacts[4].stored == sameDay);
    QVERIFY(f.contacts[5].stored == (lookup ? Variant::text(u"") : picked));
    QCOMPARE(f.form->strResponse, QString()); // the last contact was free
    // The window showed the walk from its total to its end.
    const int walked = lookup ? 5 : 6;
    // The total is told once, and the last progress equals it: locked contacts count as walked
    // although they have no record.
    QCOMPARE(f.controls.walkTotals, QList<int>{walked});
    QCOMPARE(f.controls.progress.last(), walked);
    QCOMPARE(f.controls.progressTotals.last(), walked);
    QCOMPARE(f.controls.walksEnded, 1);
}

// Without a field to advance nothing asks about locks: every contact gets its record.
void TestRecord::walkWithoutFieldMakesNoLockTest()
{
    HistoryFixture f;
    f.chooseActivity(QStringLiteral("Meeting"), 1);
    f.controls.choose(Ctl::optAll);
    // The first contact is locked and would be vetoed if there were a field to advance.
    f.setContacts({{QStringLiteral("C1"), QStringLiteral("Ann"), Variant::text(u""), true, 0},
                   {QStringLiteral("C2"), QStringLiteral("Bob"), Variant::text(u""), false, 1}});

    QVERIFY(f.pressOK());

    QCOMPARE(f.records, (std::vector<HistoryRecord>{record("7", "C1"), record("7", "C2")}));
    QCOMPARE(f.host.log->count(QStringLiteral("contact.Islocked")), 0);
    // One read for each contact leaves no room for a read of the field.
    QCOMPARE(f.host.log->count(QStringLiteral("contact.Data")), 2); // the two IDs
    QVERIFY(f.fakes.messageBox.shown.empty());
}

void TestRecord::emptyRecordSetRecordsNothing()
{
    HistoryFixture f;
    f.controls.choose(Ctl::optLookup);
    // One contact exists, but the lookup is empty, so the record set chosen has nothing to walk.
    f.setContacts({{QStringLiteral("C1"), QStringLiteral("Ann"), Variant::text(u""), false, 1}}, {});

    QVERIFY(f.pressOK());

    // MoveFirst is made on the empty set as well, and the first isEOF ends the walk. The command
    // still succeeds and unloads the form.
    QStringList expected =
        RecordManager +
        QStringList{QStringLiteral("app.SaveCurrentLookup(Text \"/opt/quorvane/~currentLU.lku\")"),
                    QStringLiteral("contact.LoadLookUpQuery(Text \"/opt/quorvane/~currentLU.lku\")"),
                    QStringLiteral("contact.RecordCount()"), QStringLiteral("contact.MoveFirst()"),
                    QStringLiteral("contact.isEOF()")};
    expected << HistoryFixture::unloadLine();
    QCOMPARE(f.calls(), expected);
    QVERIFY(f.records.empty());
}

void TestRecord::lockedContactWithoutName()
{
    HistoryFixture f;
    f.controls.choose(Ctl::optAll);
    f.setContacts({{QStringLiteral("C1"), QString(), Variant::text(u""), true, 1}});

    QVERIFY(f.pressOK());

    QCOMPARE(f.fakes.messageBox.shown.size(), 1u);
    QCOMPARE(f.lastBox().prompt,
             QStringLiteral("Please note that  record is locked and cannot be processed at this time"));
    QVERIFY(f.records.empty());
    // The response still holds the veto because the last contact walked was locked. In walk() the
    // last one is free and it ends up empty.
    QCOMPARE(f.form->strResponse, QStringLiteral("1"));
}

void TestRecord::failures_data()
{
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("call"); // the call that fails; 0: every call
    QTest::addColumn<int>("label");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("records"); // records stored before the failure

    // The label is the position the report must name. Labels from 2960 on lie inside the walk, and
    // the tests use that to decide whether the window was told of its end.
    const int failed = automation::err::Exception;
    const int mismatch = automation::err::TypeMismatch;
    // clang-format off
    QTest::newRow("record manager unknown")               << "contact" << "users.UniqueID" << 0 << 2730 << failed << 0;
    QTest::newRow("no contact view")                      << "contact" << "views.Create" << 0 << 2760 << failed << 0;
    QTest::newRow("current contact unknown")              << "contact" << "cv.GetCurrentID" << 0 << 2770 << failed << 0;
    // This fault is a bad stored value, not a refused call, so it expects the type mismatch
    // instead of the exception number.
    QTest::newRow("stored value not a date (view)")       << "contact" << "not a date" << 0 << 2820 << mismatch << 0;
    QTest::newRow("field not written (view)")             << "contact" << "cv.SetField" << 0 << 2800 << failed << 0;
    QTest::newRow("record not started")                   << "contact" << "history.Add" << 0 << 2880 << failed << 0;
    QTest::newRow("record not stored")                    << "contact" << "history.Update" << 0 << 2900 << failed << 0;
    QTest::newRow("lookup not saved")                     << "lookup" << "app.SaveCurrentLookup" << 0 << 2940 << failed << 0;
    QTest::newRow("lookup not loaded")                    << "lookup" << "contact.LoadLookUpQuery" << 0 << 2940 << failed << 0;
    QTest::newRow("walk not started")                     << "all" << "contact.MoveFirst" << 0 << 2960 << failed << 0;
    QTest::newRow("end of set unknown")                   << "all" << "contact.isEOF" << 0 << 2970 << failed << 0;
    // The last column does double duty here: one record is stored before the failure, and the same
    // 1 is the index of the contact given the bad value, C2.
    QTest::newRow("stored value not a date, 2nd contact") << "all" << "not a date" << 0 << 3030 << mismatch << 1;
    QTest::newRow("fields not set, 2nd contact")          << "all" << "history.SetDataEx" << 2 << 3100 << failed << 1;
    // The third Update fails, so the records of C1 and C2 are already stored and must stay.
    QTest::newRow("record not stored, 3rd contact")       << "lookup" << "history.Update" << 3 << 3110 << failed << 2;
    // MoveNext fails on its first call, after the first contact is finished, so that contact's
    // record counts.
    QTest::newRow("second contact not reached")           << "all" << "contact.MoveNext" << 1 << 3130 << failed << 1;
    // The error number must reach the report with its sign, hence the cast to int.
    QTest::newRow("negative number")                      << "all" << "history.Add" << 0 << 3090 << int(automation::err::Disconnected) << 0;
    // clang-format on
}

// Any failure outside the two procedures it calls ends the command with one
// report under its own name; records stored before the failure stay.
void TestRecord::failures()
{
    QFETCH(QString, scope);
    QFETCH(QString, fault);
    QFETCH(int, call);
    QFETCH(int, label);
    QFETCH(int, number);
    QFETCH(int, records);

    HistoryFixture f;
    f.chooseActivity(QStringLiteral("Call"), 0);
    f.controls.choose(scope == QLatin1String("contact")  ? Ctl::optContact
                      : scope == QLatin1String("lookup") ? Ctl::optLookup
                                                         : Ctl::optAll);
    f.setContacts({{QStringLiteral("C1"), QStringLiteral("Ann"), Variant::text(u""), false, 1},
                   {QStringLiteral("C2"), QStringLiteral("Bob"), Variant::text(u""), false, 1},
                   {QStringLiteral("C3"), QStringLiteral("Cid"), Variant::text(u""), false, 1}},
                  {QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C3")});
    // With an empty stored value the current contact is written without a comparison, which lets
    // the rows for the write and the record get that far.
    f.host.cv->returns(u"GetField", Variant::text(u""));

    const std::u16string description = u"The contact manager refused";
    // A fault is set up in one of three ways: as a stored value, as a failure of one numbered
    // call, or as a member that fails whenever it is called.
    if (fault == QLatin1String("not a date")) {
        f.host.cv->returns(u"GetField", storedValue(fault));
        f.contacts[std::size_t(records)].stored = storedValue(fault);
    } else if (call > 0) {
        f.failOnCall(fault, call, number, description);
    } else {
        // The fault is written as in the call log, so "users.UniqueID" gives the object users and
        // the member UniqueID. A name not listed below falls to contact.
        const QStringList parts = fault.split(QLatin1Char('.'));
        auto object = parts[0] == QLatin1String("app")       ? f.host.app
                      : parts[0] == QLatin1String("users")   ? f.host.users
                      : parts[0] == QLatin1String("views")   ? f.host.views
                      : parts[0] == QLatin1String("cv")      ? f.host.cv
                      : parts[0] == QLatin1String("history") ? f.host.history
                                                             : f.host.contact;
        object->fails(automation::us(parts[1]), number, description);
    }

    // The command reports failure here, unlike in fieldUpdateFailures(), where the error is dealt
    // with inside the walk.
    QVERIFY(!f.pressOK());

    // A bad stored value comes with no text from the contact manager, so the report must use the
    // standard description of the error number.
    const QString desc = fault == QLatin1String("not a date")
                             ? automation::qs(automation::standardDescription(number))
                             : automation::qs(description);
    QCOMPARE(f.fakes.messageBox.shown.size(), 1u);
    QCOMPARE(f.lastBox().prompt, f.report(number, desc, QStringLiteral("cmdOK_Click"), label));
    QCOMPARE(f.lastBox().title, QStringLiteral("Quorvane error"));
    QVERIFY(f.lastBox().onWindowThread);
    // The pointer must be back to normal after a failure as well, and the window stays open.
    QCOMPARE(f.controls.pointerLog.last(), platform::MousePointer::Default);
    QCOMPARE(qsizetype(f.records.size()), qsizetype(records));
    QVERIFY(!f.controls.closed);
    // A walk that began has ended for the window too.
    QCOMPARE(f.controls.walksEnded, label >= 2960 ? 1 : 0);
}

void TestRecord::fieldUpdateFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<int>("label");

    // clang-format off
    QTest::newRow("lock state unknown")    << "Islocked" << false << 5450;
    QTest::newRow("editing refused")       << "Edit" << false << 5460;
    QTest::newRow("lock level unknown")    << "LockLevel" << false << 5470;
    QTest::newRow("field not written")     << "write" << false << 5480;
    QTest::newRow("contact not stored")    << "Update" << false << 5490;
    // The name is needed only for the message about a locked contact, so this row is the one that
    // sets the lock.
    QTest::newRow("locked contact's name") << "name" << true << 5540;
    // clang-format on
}

// A failure inside the field update is reported once, under its own name;
// the contact still gets its record and the walk goes on.
void TestRecord::fieldUpdateFailures()
{
    QFETCH(QString, fault);
    QFETCH(bool, locked);
    QFETCH(int, label);

    HistoryFixture f;
    f.chooseActivity(QStringLiteral("Call"), 0);
    f.controls.choose(Ctl::optAll);
    f.setContacts({{QStringLiteral("C1"), QStringLiteral("Ann"), Variant::text(u""), locked, 1},
                   {QStringLiteral("C2"), QStringLiteral("Bob"), Variant::text(u""), false, 1}});
    const std::u16string description = u"Record busy";
    // The write shares its member, contact.Data, with the reads of the ID and the field. Failing
    // that member by name would break those too, so the fixture has flags for the write and the
    // name.
    if (fault == QLatin1String("write"))
        f.failFieldWrite = true;
    else if (fault == QLatin1String("name"))
        f.failNameRead = true;
    else
        f.host.contact->fails(automation::us(fault), automation::err::Exception, description, 1);

    QVERIFY(f.pressOK());

    const QString desc = fault == QLatin1String("write")  ? QStringLiteral("Field not writable")
                         : fault == QLatin1String("name") ? QStringLiteral("Name not readable")
                                                          : automation::qs(description);
    QCOMPARE(f.fakes.messageBox.shown.size(), 1u);
    QCOMPARE(f.lastBox().prompt,
             f.report(automation::err::Exception, desc, QStringLiteral("WriteToSystemField"), label));
    QVERIFY(f.lastBox().onWindowThread);
    // C1 gets its record even in the row where it is locked: when the name cannot be read, the
    // veto does not take hold.
    QCOMPARE(f.records, (std::vector<HistoryRecord>{record("1", "C1"), record("1", "C2")}));
    // (The double takes a field's value at once; the failed Update leaves it so.)
    if (fault != QLatin1String("Update"))
        QVERIFY(f.contacts[0].stored == Variant::text(u""));
    // The second contact's field is advanced, so the failure at the first one leaves nothing
    // behind that stops later updates.
    QVERIFY(f.contacts[1].stored == Variant::date(automation::toAutomationDate(Today)));
}

// Starts the tests with a QCoreApplication, so no display is needed but the event loop that qWait
// uses is there. The include after it is needed because the class with Q_OBJECT is defined in this
// source file.
QTEST_GUILESS_MAIN(TestRecord)
#include "tst_record.moc"
