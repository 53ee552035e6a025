// The program killed (SIGKILL) at random points of an all-contacts recording:
// 100 seeds, each a copy of one 1,000-contact database served by cmhost.
// After each: the database passes SQLite's integrity check, every history
// record is whole and none is missing for a contact the walk passed, no date
// is written where the walk had not been, the contact manager let go of the
// dead program's channel, objects and edit lock, and it serves another
// program's recording at once.
#include "killcases.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QThread>

#include <cstdio>

using namespace testing;

class TestKillProgram : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void killedAtRandomCalls();

private:
    KillBench bench;
};

void TestKillProgram::initTestCase()
{
    QString error;
    QVERIFY2(bench.prepare(&error), qPrintable(error));
    QVERIFY2(bench.calibrate(QString(), &error), qPrintable(error));
}

void TestKillProgram::killedAtRandomCalls()
{
    int kills = 0, halfRecords = 0, lost = 0, datesWrong = 0, badIntegrity = 0, leftBehind = 0, serving = 0;
    QStringList failures;
    for (const quint64 seed : killSeeds()) {
        const KillCase c = bench.draw(seed, {Cut::KillSelf});
        CmHost host;
        QVERIFY(QFile::copy(bench.pristine(), host.file()));
        QVERIFY2(host.serve(), qPrintable(host.lastError));
        const RecorderRun run = runRecorder(bench.recorderArgs(c, host.folder(), 0));

        QStringList wrong;
        if (run.normalExit || !run.dying)
            wrong << QStringLiteral("the program was not killed");
        else
            ++kills;

        // The dead program's channel, objects and edit lock are gone.
        const QJsonObject status = host.statusOnceReleased();
        if (status.value(QStringLiteral("channels")).toInt(-1) != 0 ||
            status.value(QStringLiteral("objects")).toInt(-1) != 0 ||
            !status.value(QStringLiteral("locked")).toArray().isEmpty()) {
            ++leftBehind;
            wrong << QStringLiteral("the contact manager kept the dead program's state: %1")
                         .arg(QString::fromUtf8(QJsonDocument(status).toJson(QJsonDocument::Compact)));
        }

        const Audit a =
            audit(host.file(), bench.contactDates(), bench.expected(c, run, host.file()), run.reached);
        halfRecords += a.halfRecords;
        lost += a.lost;
        datesWrong += a.datesAhead + a.datesWrong;
        badIntegrity += a.integrity == QLatin1String("ok") ? 0 : 1;
        if (!a.clean())
            wrong << a.problems;

        // Another program records at once (the current contact, which the
        // dead one may have been editing).
        const int before = historyCount(host.file());
        KillCase next;
        next.regarding = 3;
        QStringList args = bench.recorderArgs(next, host.folder(), 0);
        args << QStringLiteral("--scope") << QStringLiteral("contact");
        const RecorderRun other = runRecorder(args);
        if (other.normalExit && other.exitCode == 0 && other.ended && other.boxes.empty() &&
            historyCount(host.file()) == before + 1 && host.running())
            ++serving;
        else
            wrong << QStringLiteral("the next program's recording: %1").arg(other.summary());

        if (!wrong.isEmpty())
            failures << c.describe() + QStringLiteral(": ") + wrong.join(QLatin1String("; ")) +
                            QStringLiteral(" [") + run.summary() + QLatin1Char(']');
    }
    std::printf(
        "%d kills of the program: %d half records, %d records lost, %d dates written ahead of the walk "
        "or wrong, %d databases failing the integrity check, %d contact managers keeping a dead "
        "program's channel, objects or lock, %d still serving the next program\n",
        kills, halfRecords, lost, datesWrong, badIntegrity, leftBehind, serving);
    std::fflush(stdout);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    QCOMPARE(kills, int(killSeeds().size()));
}

QTEST_GUILESS_MAIN(TestKillProgram)
#include "tst_program.moc"
