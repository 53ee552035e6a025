// The contact manager killed at random points of an all-contacts recording,
// on a file and on a server: for each seed a copy of one 1,000-contact
// database, killed (SIGKILL) before a call chosen by the seed, or half-way
// through its next write to the database (a write to the file, or a send to
// the server). After each: a file passes SQLite's integrity check; every
// history record is whole and none is missing for a contact the walk passed;
// no date is written where the walk had not been; the program did not crash,
// showed its report and stays usable (a second OK reports again). Nothing of
// the dead contact manager is left: on a server, its session and its record
// locks are gone; and the next contact manager serves the database and takes
// the contact the dead one had in hand (every fourth seed).
#include "killcases.h"
#include "pgserver.h"

#include <QTest>

#include <cstdio>

using namespace testing;

class TestKillHost : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void killedAtRandomCalls_data();
    void killedAtRandomCalls();

private:
    KillBench file{Where::File}, server{Where::Server};
};

void TestKillHost::initTestCase()
{
    QVERIFY2(testpg::available(), "the server's rows need the test server (ctest starts it)");
    QString error;
    for (KillBench *bench : {&file, &server}) {
        QVERIFY2(bench->prepare(&error), qPrintable(error));
        QVERIFY2(bench->calibrate(qEnvironmentVariable("CMHOST_FAULTY"), &error), qPrintable(error));
    }
}

void TestKillHost::killedAtRandomCalls_data()
{
    QTest::addColumn<bool>("onServer");
    QTest::newRow("file") << false;
    QTest::newRow("server") << true;
}

void TestKillHost::killedAtRandomCalls()
{
    QFETCH(bool, onServer);
    KillBench &bench = onServer ? server : file;
    int kills = 0, torn = 0, halfRecords = 0, lost = 0, datesAhead = 0, badIntegrity = 0, crashes = 0,
        reports = 0, usable = 0, leftBehind = 0, served = 0;
    QStringList failures;
    for (const quint64 seed : killSeeds(bench.where())) {
        const KillCase c = bench.draw(seed, {Cut::KillHost, Cut::TornWrite});
        CmHost host(qEnvironmentVariable("CMHOST_FAULTY"));
        const QString database = bench.serveCopy(host);
        QVERIFY2(!database.isEmpty(), qPrintable(host.lastError));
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

        const Audit a = audit(database, bench.contactDates(), bench.expected(c, run, database), run.reached);
        halfRecords += a.halfRecords;
        lost += a.lost;
        datesAhead += a.datesAhead + a.datesWrong;
        badIntegrity += a.integrity == QLatin1String("ok") || !a.file ? 0 : 1;
        if (!a.clean())
            wrong << a.problems;

        // Nothing of the dead contact manager stays on the server.
        if (onServer) {
            if (const QString left = leftOnServer(database); !left.isEmpty()) {
                ++leftBehind;
                wrong << QStringLiteral("left on the server: %1").arg(left);
            }
        }
        // The next contact manager takes the contact the dead one had in hand.
        if (seed % 4 == 0 && run.reached >= 1) {
            const QString inHand = bench.contactDates().at(std::size_t(run.reached - 1)).id;
            CmHost next;
            if (next.serveWith({database, QStringLiteral("--app-folder"), next.appFolder(),
                                QStringLiteral("--headless")}) &&
                next.ctl({QStringLiteral("lock"), inHand}))
                ++served;
            else
                wrong << QStringLiteral("the next contact manager: %1").arg(next.lastError);
        }
        bench.discard(database);
        if (!wrong.isEmpty())
            failures << c.describe() + QStringLiteral(": ") + wrong.join(QLatin1String("; ")) +
                            QStringLiteral(" [") + run.summary() + QLatin1Char(']');
    }
    std::printf("%s: %d kills of the host (%d of them mid-write): %d half records, %d records lost, "
                "%d dates written ahead of the walk or wrong, %d databases failing the integrity check, "
                "%d crashes, %d reports, %d programs still usable, %d servers keeping a dead contact "
                "manager's session or locks, %d next contact managers taking the contact in hand\n",
                onServer ? "server" : "file", kills, torn, halfRecords, lost, datesAhead, badIntegrity,
                crashes, reports, usable, leftBehind, served);
    std::fflush(stdout);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    QCOMPARE(kills, int(killSeeds(bench.where()).size()));
}

QTEST_GUILESS_MAIN(TestKillHost)
#include "tst_host.moc"
