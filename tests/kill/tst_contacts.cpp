// cmhost killed in the middle of an import and of an undo: for each of 40 seeds, a
// copy of one database, and `cmhost import` of a 2,000-contact file or `cmhost
// undo` of a 500-contact recording, killed at a write the seed picks (half of
// its bytes written, then SIGKILL: a torn write) or at a moment it picks
// (SIGKILL). After each, the database passes SQLite's integrity check and
// holds all of the change or none of it: every contact of the file or none;
// the recording taken back whole (records gone, every date put back, marked
// taken back) or untouched.
#include "killcases.h"

#include "store/store.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <csignal>
#include <random>

using namespace testing;

namespace {

constexpr int demoContacts = 500;
constexpr int fileContacts = 2000;

struct Run {
    bool killed = false;
    qint64 writes = -1; // with count-writes
};

// `cmhost_faulty ARGS` with the faults given, killed after `killAfterMs` when that is not negative.
Run runFaulty(const QStringList &args, const QString &faults, int killAfterMs = -1)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CMHOST_FAULTS"), faults);
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("CMHOST_FAULTY"), args);
    Run run;
    if (!p.waitForStarted())
        return run;
    if (killAfterMs >= 0 && !p.waitForFinished(killAfterMs)) {
        p.kill();
        run.killed = true;
    }
    p.waitForFinished(120000);
    run.killed = run.killed || p.exitStatus() == QProcess::CrashExit;
    const QByteArray err = p.readAllStandardError();
    const qsizetype at = err.lastIndexOf("writes ");
    if (at >= 0)
        run.writes = err.mid(at + 7).trimmed().toLongLong();
    return run;
}

// What a database file holds, read straight from it (SQLite replays or drops its log).
struct State {
    QString integrity;
    qint64 contacts = 0, history = 0, recordingHistory = 0;
    QString undone;
    QStringList lastReach; // every contact's field 42, in database order
};

State stateOf(const QString &file)
{
    State s;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        s.integrity = QStringLiteral("cannot open");
        sqlite3_close(db);
        return s;
    }
    auto each = [&](const char *sql, const std::function<void(sqlite3_stmt *)> &row) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW)
                row(st);
        }
        sqlite3_finalize(st);
    };
    auto text = [](sqlite3_stmt *st, int c) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
    };
    each("PRAGMA integrity_check", [&](sqlite3_stmt *st) { s.integrity += text(st, 0); });
    each("SELECT count(*) FROM contacts",
         [&](sqlite3_stmt *st) { s.contacts = sqlite3_column_int64(st, 0); });
    each("SELECT count(*) FROM history", [&](sqlite3_stmt *st) { s.history = sqlite3_column_int64(st, 0); });
    each("SELECT count(*) FROM history WHERE recording = 1",
         [&](sqlite3_stmt *st) { s.recordingHistory = sqlite3_column_int64(st, 0); });
    each("SELECT undone FROM recordings WHERE id = 1", [&](sqlite3_stmt *st) { s.undone = text(st, 0); });
    each("SELECT last_reach FROM contacts ORDER BY seq",
         [&](sqlite3_stmt *st) { s.lastReach << text(st, 0); });
    sqlite3_close(db);
    return s;
}

// The first 40 seeds of the kill harnesses' (each a cmhost run of a second
// or so under load): a torn write or a kill at 20 points of each command.
std::vector<quint64> seeds()
{
    std::vector<quint64> all = killSeeds();
    if (all.size() > 40)
        all.resize(40);
    return all;
}

} // namespace

class TestKillContacts : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString importBase, undoBase, undoneBase, file;
    State importBefore, undoBefore, undoAfter;

private slots:
    void initTestCase()
    {
        QVERIFY(!qEnvironmentVariableIsEmpty("CMHOST_FAULTY"));
        // A database, and a file of contacts to import into it.
        importBase = dir.filePath(QStringLiteral("import.cmdb"));
        cmhost::Store::create(importBase, cmhost::DemoOptions{demoContacts, 3});
        file = dir.filePath(QStringLiteral("contacts.csv"));
        QFile csv(file);
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("First Name,Last Name,Company,E-mail,Notes\r\n");
        for (int i = 0; i < fileContacts; ++i)
            csv.write(QStringLiteral("F%1,L%1,\"Co, %2\",p%1@x.example,\"a note\r\nof two lines\"\r\n")
                          .arg(i)
                          .arg(i % 17)
                          .toUtf8());
        csv.close();
        importBefore = stateOf(importBase);

        // A database with a recording over every contact, and the same taken back.
        undoBase = dir.filePath(QStringLiteral("undo.cmdb"));
        cmhost::Store::create(undoBase, cmhost::DemoOptions{demoContacts, 3});
        {
            auto store = cmhost::Store::open(undoBase);
            const qint64 id = store->beginRecording(QStringLiteral("quorvane"), store->users().front().id);
            QCOMPARE(id, 1);
            for (const QString &c : store->contactIds()) {
                store->setFields(c, {{cmhost::field::LastReach, QStringLiteral("2030-01-01")}},
                                 cmhost::DateWrite::AsGiven, id);
                cmhost::HistoryRow row;
                row.type = QStringLiteral("1");
                row.contactId = c;
                row.when = QStringLiteral("2030-01-01T10:00:00");
                row.recording = id;
                store->addHistory(row);
            }
            store->endRecording(id);
        }
        undoBefore = stateOf(undoBase);
        undoneBase = dir.filePath(QStringLiteral("undone.cmdb"));
        QVERIFY(QFile::copy(undoBase, undoneBase));
        {
            auto store = cmhost::Store::open(undoneBase);
            store->undoRecording(1);
        }
        undoAfter = stateOf(undoneBase);
        QCOMPARE(undoBefore.recordingHistory, demoContacts);
        QCOMPARE(undoAfter.recordingHistory, 0);
        QVERIFY(undoAfter.lastReach != undoBefore.lastReach);
    }

    void killedInTheMiddleOfAnImport() { killed(true); }
    void killedInTheMiddleOfAnUndo() { killed(false); }

private:
    void killed(bool import)
    {
        const QString base = import ? importBase : undoBase;
        auto argsFor = [&](const QString &db) {
            return import ? QStringList{QStringLiteral("import"), db, file, QStringLiteral("--duplicates"),
                                        QStringLiteral("add")}
                          : QStringList{QStringLiteral("undo"), db, QStringLiteral("1")};
        };
        // A whole run: how many writes, and how long.
        const QString whole = dir.filePath(QStringLiteral("whole.cmdb"));
        QFile::remove(whole);
        QVERIFY(QFile::copy(base, whole));
        QElapsedTimer timer;
        timer.start();
        const Run full = runFaulty(argsFor(whole), QStringLiteral("count-writes"));
        const qint64 ms = timer.elapsed();
        QVERIFY2(!full.killed && full.writes > 0, "a whole run did not end by itself");
        const State done = stateOf(whole);
        QCOMPARE(done.integrity, QStringLiteral("ok"));
        if (import)
            QCOMPARE(done.contacts, importBefore.contacts + fileContacts);
        else
            QCOMPARE(done.lastReach, undoAfter.lastReach);

        int killedRuns = 0, none = 0, all = 0;
        QStringList failures;
        for (const quint64 seed : seeds()) {
            std::mt19937_64 random(seed * 0x9E3779B97F4A7C15ull + (import ? 1 : 2));
            const QString db = dir.filePath(QStringLiteral("seed.cmdb"));
            for (const char *suffix : {"", "-wal", "-shm"})
                QFile::remove(db + QLatin1String(suffix));
            QVERIFY(QFile::copy(base, db));
            // Even seeds tear a write, odd ones kill at a moment.
            const bool tear = seed % 2 == 0;
            const qint64 at =
                tear ? 1 + qint64(random() % quint64(full.writes)) : qint64(random() % quint64(ms + 1));
            const Run run = tear ? runFaulty(argsFor(db), QStringLiteral("tear-write=%1").arg(at))
                                 : runFaulty(argsFor(db), QString(), int(at));
            killedRuns += run.killed ? 1 : 0;
            const State s = stateOf(db);
            const QString what =
                QStringLiteral("seed %1 (%2 at %3)").arg(seed).arg(tear ? "torn write" : "kill").arg(at);
            if (s.integrity != QLatin1String("ok")) {
                failures << what + QStringLiteral(": integrity ") + s.integrity;
                continue;
            }
            bool before, after;
            if (import) {
                before = s.contacts == importBefore.contacts;
                after = s.contacts == importBefore.contacts + fileContacts;
            } else {
                before = s.recordingHistory == undoBefore.recordingHistory && s.undone.isEmpty() &&
                         s.lastReach == undoBefore.lastReach;
                after = s.recordingHistory == 0 && !s.undone.isEmpty() && s.lastReach == undoAfter.lastReach;
            }
            none += before ? 1 : 0;
            all += after ? 1 : 0;
            if (!before && !after)
                failures << what + QStringLiteral(
                                       ": half done (%1 contacts, %2 of the recording's records, undone "
                                       "\"%3\")")
                                       .arg(s.contacts)
                                       .arg(s.recordingHistory)
                                       .arg(s.undone);
        }
        std::printf(
            "%s: %d seeds, %d killed; none of it %d times, all of it %d times; a whole run %lld writes, %lld "
            "ms\n",
            import ? "import" : "undo", int(seeds().size()), killedRuns, none, all,
            static_cast<long long>(full.writes), static_cast<long long>(ms));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        QVERIFY(killedRuns >= int(seeds().size()) / 4);
    }
};

QTEST_GUILESS_MAIN(TestKillContacts)
#include "tst_contacts.moc"
