// The contact manager's disk fails under an all-contacts recording over a
// 1,000-contact database: one write fails (an I/O error) at the Kth write of
// a kind (a contact's date field, a history record), or the disk fills up. The call fails with the host's
// database error and the reason, the program shows its report, nothing half-written stays in the database,
// and the contact manager goes on serving.
#include "killcases.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cstdio>

using namespace testing;

class TestDiskFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void recordingMeetsAFault_data();
    void recordingMeetsAFault();
    void cleanupTestCase();

private:
    KillBench bench;
    int faults = 0, reports = 0, halfRecords = 0, serving = 0;
};

void TestDiskFaults::initTestCase()
{
    QString error;
    QVERIFY2(bench.prepare(&error), qPrintable(error));
}

void TestDiskFaults::recordingMeetsAFault_data()
{
    QTest::addColumn<int>("activity");  // in `activities`
    QTest::addColumn<int>("regarding"); // a kind of regardingText()
    // The write that fails, as the call that stores it: the Kth call of that
    // kind ("" with no failing write).
    QTest::addColumn<QString>("failAt");
    QTest::addColumn<qint64>("diskRoom"); // bytes the database's files may grow by (0: no limit)
    QTest::addColumn<QString>("reason");  // what the report says
    // The procedure that reports and the step that failed: cmdOK_Click ends
    // the walk at the record's Update, the date field update
    // (WriteToSystemField) reports its Update and lets the walk go on.
    QTest::addColumn<QString>("procedure");
    QTest::addColumn<int>("label");

    const QString io = QStringLiteral("disk I/O error");
    const QString full = QStringLiteral("database or disk is full");
    const QString ok = QStringLiteral("cmdOK_Click");
    const QString field = QStringLiteral("WriteToSystemField");
    const QString date = QStringLiteral("Contact.Update:%1");
    const QString record = QStringLiteral("NoteHistory.Update:%1");
    QTest::newRow("date write fails on the first contact")
        << 0 << 1 << date.arg(1) << qint64(0) << io << field << 5490;
    QTest::newRow("date write fails mid-walk") << 0 << 3 << date.arg(300) << qint64(0) << io << field << 5490;
    QTest::newRow("record write fails mid-walk, Call")
        << 0 << 3 << record.arg(300) << qint64(0) << io << ok << 3110;
    QTest::newRow("record write fails mid-walk, Note")
        << 1 << 1 << record.arg(500) << qint64(0) << io << ok << 3110;
    QTest::newRow("record write fails, 64 KiB text")
        << 2 << 0 << record.arg(450) << qint64(0) << io << ok << 3110;
    QTest::newRow("disk fills, 64 KiB text")
        << 0 << 0 << QString() << qint64(600 * 1024) << full << ok << 3110;
    QTest::newRow("disk fills, short text")
        << 3 << 4 << QString() << qint64(200 * 1024) << full << ok << 3110;
}

void TestDiskFaults::recordingMeetsAFault()
{
    QFETCH(int, activity);
    QFETCH(int, regarding);
    QFETCH(QString, failAt);
    QFETCH(qint64, diskRoom);
    QFETCH(QString, reason);
    QFETCH(QString, procedure);
    QFETCH(int, label);

    CmHost host(qEnvironmentVariable("CMHOST_FAULTY"));
    QVERIFY(QFile::copy(bench.pristine(), host.file()));
    // The room left counts the database file, its log and the log's index
    // (32 KiB once served).
    const QByteArray settings =
        diskRoom > 0 ? "disk-bytes=" + QByteArray::number(QFileInfo(host.file()).size() + 32768 + diskRoom)
                     : QByteArray();
    qputenv("CMHOST_FAULTS", settings);
    const bool served = host.serve();
    qunsetenv("CMHOST_FAULTS");
    QVERIFY2(served, qPrintable(host.lastError));

    KillCase c;
    c.activity = std::size_t(activity);
    c.regarding = regarding;
    c.at = 0;
    QStringList args = bench.recorderArgs(c, host.folder(), 0);
    args.removeAll(QStringLiteral("--again"));
    if (!failAt.isEmpty())
        args << QStringLiteral("--at-call") << failAt << QStringLiteral("--fail-write")
             << QString::number(host.pid());
    const RecorderRun run = runRecorder(args);
    ++faults;

    // The program did not crash, and reported the host's error with its reason.
    QVERIFY2(run.normalExit && run.exitCode == 0, qPrintable(run.summary()));
    // A full disk may refuse a contact's record lock first (a lock is a row
    // that other desktops read): the date field's update reports it and lets
    // the walk go on, to the record whose report ends it.
    const int lockReports = diskRoom > 0 ? run.reports(QStringLiteral("WriteToSystemField")) : 0;
    QVERIFY2(lockReports <= 1 && int(run.boxes.size()) == 1 + lockReports && run.reports(procedure) == 1,
             qPrintable(run.summary()));
    for (const auto &box : run.boxes) {
        QVERIFY2(box.prompt.contains(reason, Qt::CaseInsensitive), qPrintable(run.summary()));
        QVERIFY2(box.prompt.startsWith(QStringLiteral("Error -2147220977: 'database error: ")),
                 qPrintable(run.summary()));
    }
    const QString &prompt = run.boxes.back().prompt;
    // At the write aimed at, not at another call of the walk.
    QVERIFY2(prompt.contains(QStringLiteral("Sub %1 - Line # %2\r").arg(procedure).arg(label)),
             qPrintable(run.summary()));
    ++reports;

    // Nothing half-written: every record whole, no date ahead of the walk.
    QVERIFY(host.running());
    const Audit a =
        audit(host.file(), bench.contactDates(), bench.expected(c, run, host.file()), run.reached);
    halfRecords += a.halfRecords;
    if (procedure == QLatin1String("cmdOK_Click")) {
        // The walk ended at the failed call; the window stays open.
        QVERIFY2(!run.ended, qPrintable(run.summary()));
        QVERIFY2(a.clean(), qPrintable(a.problems.join(QLatin1String("; "))));
        QVERIFY2(a.records < KillBench::contacts, "the fault cut nothing short");
    } else {
        // The contact whose date could not be written still got its record,
        // and the walk went on to the end: one date field left as it was.
        QVERIFY2(run.ended, qPrintable(run.summary()));
        QCOMPARE(a.records, KillBench::contacts);
        QVERIFY2(a.integrity == QLatin1String("ok") && a.halfRecords == 0 && a.lost == 0 && a.datesAhead == 0,
                 qPrintable(a.problems.join(QLatin1String("; "))));
        QCOMPARE(a.datesWrong, 1);
    }

    // The contact manager serves the next program: after a failed write it
    // records again; on a full disk it reports the same reason, and keeps running.
    const int before = historyCount(host.file());
    KillCase next;
    next.regarding = 3;
    QStringList nextArgs = bench.recorderArgs(next, host.folder(), 0);
    nextArgs.removeAll(QStringLiteral("--again"));
    const RecorderRun other = runRecorder(nextArgs << QStringLiteral("--scope") << QStringLiteral("contact"));
    QVERIFY2(other.normalExit && other.exitCode == 0, qPrintable(other.summary()));
    if (diskRoom == 0) {
        QVERIFY2(other.ended && other.boxes.empty(), qPrintable(other.summary()));
        QCOMPARE(historyCount(host.file()), before + 1);
    } else {
        // The disk may have room again (the log folded into the database
        // starts over): the record is written whole, or refused for the same reason.
        const bool recorded = other.ended && other.boxes.empty() && historyCount(host.file()) == before + 1;
        const bool refused = !other.ended && other.reports(QStringLiteral("cmdOK_Click")) == 1 &&
                             other.boxes.front().prompt.contains(reason) &&
                             historyCount(host.file()) == before;
        QVERIFY2(recorded || refused, qPrintable(other.summary()));
    }
    QVERIFY(host.running());
    ++serving;
}

void TestDiskFaults::cleanupTestCase()
{
    std::printf("%d disk faults under a recording: %d reports, %d half records, %d contact managers still "
                "serving\n",
                faults, reports, halfRecords, serving);
    std::fflush(stdout);
}

QTEST_GUILESS_MAIN(TestDiskFaults)
#include "tst_disk.moc"
