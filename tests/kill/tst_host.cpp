// The contact manager killed at random points of an all-contacts recording:
// 100 seeds, each a copy of one 1,000-contact database, killed (SIGKILL)
// before a call chosen by the seed, or half-way through its next write to the
// database. After each: the database passes SQLite's integrity check, every
// history record is whole and none is missing for a contact the walk passed,
// no date is written where the walk had not been, and the program did not
// crash, showed its report and stays usable (a second OK reports again).
#include "killcases.h"

#include <QFile>
#include <QTest>

#include <cstdio>

using namespace testing;

class TestKillHost : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void killedAtRandomCalls();

private:
    KillBench bench;
};

void TestKillHost::initTestCase()
{
    QString error;
    QVERIFY2(bench.prepare(&error), qPrintable(error));
    QVERIFY2(bench.calibrate(qEnvironmentVariable("CMHOST_FAULTY"), &error), qPrintable(error));
}

void TestKillHost::killedAtRandomCalls()
{
    int kills = 0, torn = 0, halfRecords = 0, lost = 0, datesAhead = 0, badIntegrity = 0, crashes = 0,
        reports = 0, usable = 0;
    QStringList failures;
    for (const quint64 seed : killSeeds()) {
        const KillCase c = bench.draw(seed, {Cut::KillHost, Cut::TornWrite});
        CmHost host(qEnvironmentVariable("CMHOST_FAULTY"));
        QVERIFY(QFile::copy(bench.pristine(), host.file()));
        QVERIFY2(host.serve(), qPrintable(host.lastError));
        const RecorderRun run = runRecorder(bench.recorderArgs(c, host.folder(), host.pid()));

        QStringList wrong;
        if (host.waitForExit(20000) != -1 || host.running()) {
            wrong << QStringLiteral("the contact manager was not killed");
            host.kill();
        } else {
            ++kills;
            torn += c.cut == Cut::TornWrite ? 1 : 0;
        }
        if (!run.normalExit || run.exitCode != 0) {
            ++crashes;
            wrong << QStringLiteral("the program crashed");
        }
        // The report of the press that met the dead contact manager, and of the next.
        if (run.reports(QStringLiteral("cmdOK_Click")) >= 1 && !run.ended)
            ++reports;
        else
            wrong << QStringLiteral("no report");
        if (run.reports(QStringLiteral("cmdOK_Click")) >= 2)
            ++usable;
        else
            wrong << QStringLiteral("a second OK did not report");

        const Audit a = audit(host.file(), bench.contactDates(), bench.expected(c, run, host.file()), run.reached);
        halfRecords += a.halfRecords;
        lost += a.lost;
        datesAhead += a.datesAhead + a.datesWrong;
        badIntegrity += a.integrity == QLatin1String("ok") ? 0 : 1;
        if (!a.clean())
            wrong << a.problems;
        if (!wrong.isEmpty())
            failures << c.describe() + QStringLiteral(": ") + wrong.join(QLatin1String("; ")) +
                            QStringLiteral(" [") + run.summary() + QLatin1Char(']');
    }
    const int seeds = int(killSeeds().size());
    std::printf("%d kills of the host (%d of them mid-write): %d half records, %d records lost, "
                "%d dates written ahead of the walk or wrong, %d databases failing the integrity check, "
                "%d crashes, %d reports, %d programs still usable\n",
                kills, torn, halfRecords, lost, datesAhead, badIntegrity, crashes, reports, usable);
    std::fflush(stdout);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    QCOMPARE(kills, seeds);
}

QTEST_GUILESS_MAIN(TestKillHost)
#include "tst_host.moc"
