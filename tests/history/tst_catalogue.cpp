// What the record command makes of the window's choices before it touches the
// contact manager: the activity catalogue, the attachment check and the check
// against recording in the future.
#include "historyfixture.h"

#include <QTest>

using namespace testing;
using ui::Ctl;

namespace {
// Marks a setting that is not stored at all, as distinct from one stored as an empty string, which
// has a row of its own.
const QString Absent = QStringLiteral("<absent>");
// The entry under which the settings double finds the received-calls value; tests that store one
// write it here.
const QString Key = FakeSettings::keyOf(QStringLiteral("Quorvane"), QStringLiteral("Received Calls"),
                                        QStringLiteral("Value"));
} // namespace

// The tests press OK and look at what is decided before the contact manager is called. Most of
// them let the check against the future stop the recording, which leaves the type and field chosen
// by the catalogue readable in the form while the call log stays empty.
class TestCatalogue : public QObject {
    Q_OBJECT

private slots:
    void catalogue_data();
    void catalogue();
    void settingReadAtEveryRecording();
    void settingsFailureIsReportedAtItsStep();
    void futureCheck_data();
    void futureCheck();
    void missingAttachmentIsRefusedBeforeTheFutureCheck();
    void emptyLocationMattersOnlyForAttachments();
};

void TestCatalogue::catalogue_data()
{
    QTest::addColumn<QString>("activity");
    QTest::addColumn<int>("result"); // the result option chosen; -1 leaves the first one
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("histType");
    QTest::addColumn<QString>("sysField");
    // Counts the reads of the settings, which shows that choices other than a received call do not
    // consult them.
    QTest::addColumn<int>("settingReads");

    // Equal to the text that catalogue() puts into the form beforehand; a row expecting it says
    // that the recording wrote neither value.
    const QString keep = QStringLiteral("<kept>");
    // clang-format off
    QTest::newRow("call completed")                 << "Call" << 0 << Absent << "1" << "42" << 0;
    // A completed call has field 42 with or without the setting, and does not read it.
    QTest::newRow("call completed, setting 1")      << "Call" << 0 << "1" << "1" << "42" << 0;
    QTest::newRow("call attempted")                 << "Call" << 1 << Absent << "0" << "43" << 0;
    QTest::newRow("received call, no setting")      << "Call" << 2 << Absent << "2" << "" << 1;
    // Field 42 is used when the setting is exactly "1"; the rows below leave the field empty for
    // other values.
    QTest::newRow("received call, setting 1")       << "Call" << 2 << "1" << "2" << "42" << 1;
    QTest::newRow("received call, setting 0")       << "Call" << 2 << "0" << "2" << "" << 1;
    QTest::newRow("received call, setting -1")      << "Call" << 2 << "-1" << "2" << "" << 1;
    // Read as a number this would be 1 as well, so the row shows that the setting is compared as
    // text, with no trimming.
    QTest::newRow("received call, setting ' 1'")    << "Call" << 2 << " 1" << "2" << "" << 1;
    QTest::newRow("received call, setting empty")   << "Call" << 2 << "" << "2" << "" << 1;
    QTest::newRow("call left message")              << "Call" << 3 << Absent << "17" << "43" << 0;
    QTest::newRow("meeting held")                   << "Meeting" << 0 << Absent << "6" << "41" << 0;
    QTest::newRow("meeting not held")               << "Meeting" << 1 << Absent << "7" << "" << 0;
    QTest::newRow("to-do done")                     << "To-do" << 0 << Absent << "8" << "" << 0;
    QTest::newRow("to-do not done")                 << "To-do" << 1 << Absent << "9" << "" << 0;
    // A result left over from another activity must not matter here: a note is of type 100 even
    // with option 3 chosen.
    QTest::newRow("note, hidden result 3 chosen")   << "Note" << 3 << Absent << "100" << "" << 0;
    QTest::newRow("letter, hidden result 2 chosen") << "Letter" << 2 << Absent << "5" << "44" << 0;
    QTest::newRow("fax sent")                       << "Fax" << 0 << Absent << "50" << "44" << 0;
    QTest::newRow("e-mail, hidden result 1 chosen") << "E-mail" << 1 << Absent << "16" << "" << 0;
    QTest::newRow("attachment keeps both values")   << "Attachment" << -1 << "1" << keep << keep << 0;
    // A meeting knows results 0 and 1. Option 3 matches neither, so the values of the earlier
    // recording stay in place.
    QTest::newRow("meeting with hidden result 3")   << "Meeting" << 3 << Absent << keep << keep << 0;
    // clang-format on
}

// Each recording runs the whole catalogue; it is stopped here by the check
// against the future, before anything reaches the contact manager.
void TestCatalogue::catalogue()
{
    QFETCH(QString, activity);
    QFETCH(int, result);
    QFETCH(QString, setting);
    QFETCH(QString, histType);
    QFETCH(QString, sysField);
    QFETCH(int, settingReads);

    HistoryFixture f;
    // For an absent setting nothing is stored, so the program has to cope with a missing entry.
    if (setting != Absent)
        f.fakes.settings.values[Key] = setting;
    // What an earlier recording of the same run left.
    f.form->strHistType = QStringLiteral("<kept>");
    f.form->strSysField = QStringLiteral("<kept>");
    f.chooseActivity(activity, result);
    // Without a location the attachment row would be stopped by the attachment check and never
    // reach the check against the future.
    f.controls.setText(Ctl::txtLocation, QStringLiteral("/home/user/report.pdf"));
    // One second past the fixture's clock of 10:30:00, the smallest step that gets the recording
    // refused.
    f.controls.time = QTime(10, 30, 1);

    QVERIFY(!f.pressOK());

    QCOMPARE(f.form->strHistType, histType);
    QCOMPARE(f.form->strSysField, sysField);
    // Taken after a single press, so 1 means that the setting was read once for that recording.
    QCOMPARE(f.fakes.settings.reads, settingReads);
    QCOMPARE(f.fakes.messageBox.shown.size(), 1u);
    QCOMPARE(f.lastBox().prompt, f.module.text(49));
    QVERIFY(f.calls().isEmpty());
}

// A change made in the settings dialog applies to the next recording.
void TestCatalogue::settingReadAtEveryRecording()
{
    HistoryFixture f;
    f.chooseActivity(QStringLiteral("Call"), 2);
    f.controls.time = QTime(10, 30, 1);
    QVERIFY(!f.pressOK());
    // No setting is stored yet, so a received call has no field.
    QCOMPARE(f.form->strSysField, QString());

    f.fakes.settings.values[Key] = QStringLiteral("1");
    // Has to be set again: the refusal put the time back to 10:30:00, and the second press would
    // otherwise go through and record.
    f.controls.time = QTime(10, 30, 1);
    QVERIFY(!f.pressOK());
    QCOMPARE(f.form->strHistType, QStringLiteral("2"));
    QCOMPARE(f.form->strSysField, QStringLiteral("42"));
    // One read for each press, so the first answer was not kept.
    QCOMPARE(f.fakes.settings.reads, 2);
}

void TestCatalogue::settingsFailureIsReportedAtItsStep()
{
    HistoryFixture f;
    // A received call is chosen because it makes the program read the setting, which is where the
    // failure arises.
    f.chooseActivity(QStringLiteral("Call"), 2);
    f.fakes.settings.failure = automation::AutomationError(75, u"Path/File access error");

    QVERIFY(!f.pressOK());

    QCOMPARE(f.fakes.messageBox.shown.size(), 1u);
    // 2010 is the step the prompt has to name, reported under the OK button's procedure and not
    // under one of its own.
    QCOMPARE(f.lastBox().prompt,
             f.report(75, QStringLiteral("Path/File access error"), QStringLiteral("cmdOK_Click"), 2010));
    QCOMPARE(f.lastBox().title, QStringLiteral("Quorvane error"));
    QCOMPARE(f.controls.pointerLog.last(), platform::MousePointer::Default);
    QVERIFY(f.calls().isEmpty());
    QVERIFY(!f.controls.closed);
}

void TestCatalogue::futureCheck_data()
{
    QTest::addColumn<QString>("activity");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<bool>("refused");

    const QDate today(2026, 12, 14);
    // The clock stands at 10:30:00.400.
    // clang-format off
    QTest::newRow("the present second")             << "Call" << today << QTime(10, 30, 0) << false;
    // The picked time holds whole seconds, so this is the first value later than 10:30:00.400.
    QTest::newRow("one second later")               << "Call" << today << QTime(10, 30, 1) << true;
    // Date and time are judged together: 23:59:59 is later in the day than the clock, but
    // yesterday's date makes it past.
    QTest::newRow("yesterday, later time of day")   << "Call" << today.addDays(-1) << QTime(23, 59, 59) << false;
    // The opposite case: midnight is earlier in the day, yet the date alone puts it in the future.
    QTest::newRow("tomorrow at midnight")           << "Note" << today.addDays(1) << QTime(0, 0, 0) << true;
    QTest::newRow("next year, earlier time")        << "Note" << today.addYears(1) << QTime(0, 0, 1) << true;
    QTest::newRow("attachment, one second later")   << "Attachment" << today << QTime(10, 30, 1) << true;
    QTest::newRow("attachment, the present second") << "Attachment" << today << QTime(10, 30, 0) << false;
    // clang-format on
}

void TestCatalogue::futureCheck()
{
    QFETCH(QString, activity);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(bool, refused);

    HistoryFixture f;
    // The extra 400 ms show that a clock between two seconds neither refuses the present second
    // nor finds its way into the reset time.
    f.fakes.clock.moment = QDateTime(QDate(2026, 12, 14), QTime(10, 30, 0, 400));
    f.chooseActivity(activity);
    // Set for all rows, though it matters for the attachment rows, which would otherwise be
    // refused for lack of a file.
    f.controls.setText(Ctl::txtLocation, QStringLiteral("/home/user/report.pdf"));
    f.controls.date = date;
    f.controls.time = time;

    const bool ended = f.pressOK();

    // A recording that goes through unloads the window and ends the program; a refused one leaves
    // it running.
    QCOMPARE(ended, !refused);
    if (!refused) {
        QVERIFY(f.fakes.messageBox.shown.empty());
        // An attachment shows in attachedTo and a call or note in records. The cast gives both
        // branches the same type for the comparison.
        QCOMPARE(activity == QLatin1String("Attachment") ? f.attachedTo.size() : qsizetype(f.records.size()),
                 1);
        return;
    }
    QCOMPARE(f.fakes.messageBox.shown.size(), 1u);
    QCOMPARE(
        f.lastBox().prompt,
        QStringLiteral("You are trying to record History in the future! Please change the date or time."));
    QCOMPARE(f.lastBox().title, QStringLiteral("Problem with Date/Time"));
    QCOMPARE(f.lastBox().buttons, platform::MessageBox::Buttons::Ok);
    // Date and time are put back to the present, to the second.
    QCOMPARE(f.controls.date, QDate(2026, 12, 14));
    // The fraction of the clock's 10:30:00.400 is dropped.
    QCOMPARE(f.controls.time, QTime(10, 30, 0));
    QCOMPARE(f.controls.focusLog, QList<Ctl>{Ctl::DTPicker1});
    // Exactly two changes: the hourglass goes up once and is taken back once on the way out of the
    // refusal.
    QCOMPARE(f.controls.pointerLog, (QList<platform::MousePointer>{platform::MousePointer::Hourglass,
                                                                   platform::MousePointer::Default}));
    QVERIFY(f.calls().isEmpty());
    QVERIFY(!f.controls.closed);

    // The reset moment passes the check: a second press records.
    QVERIFY(f.pressOK());
}

void TestCatalogue::missingAttachmentIsRefusedBeforeTheFutureCheck()
{
    HistoryFixture f;
    f.chooseActivity(QStringLiteral("Attachment"));
    // Lies after the clock's date, so both checks have reason to refuse and the single message box
    // tells which came first.
    f.controls.date = QDate(2027, 1, 1);

    QVERIFY(!f.pressOK());

    QCOMPARE(f.fakes.messageBox.shown.size(), 1u);
    QCOMPARE(f.lastBox().prompt, QStringLiteral("You need to select an Attachment!"));
    QCOMPARE(f.lastBox().title, QStringLiteral("No attachment selected"));
    QCOMPARE(f.lastBox().buttons, platform::MessageBox::Buttons::Ok);
    QCOMPARE(f.controls.focusLog, QList<Ctl>{Ctl::txtLocation});
    QCOMPARE(f.controls.pointerLog.last(), platform::MousePointer::Default);
    // A refusal by that check would have put the date back to 2026-12-14.
    QCOMPARE(f.controls.date, QDate(2027, 1, 1)); // the future check did not run
    QVERIFY(f.calls().isEmpty());
}

void TestCatalogue::emptyLocationMattersOnlyForAttachments()
{
    HistoryFixture f;
    // The location stays as the fixture left it, since a note has no use for one.
    f.chooseActivity(QStringLiteral("Note"));
    QVERIFY(f.pressOK());
    QVERIFY(f.fakes.messageBox.shown.empty());
    // The record was stored, so the missing location neither stopped the recording nor raised a
    // message.
    QCOMPARE(f.records.size(), 1u);
}

// The window and its dialogs are doubles, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
