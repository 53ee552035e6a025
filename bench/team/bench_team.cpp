// A team's database, measured as a recording really runs: the program
// (quorvane_recorder, the program's own record command in a process of its
// own) walking all contacts through a contact manager (cmhost serve, on a
// session bus of its own) into the database.
//
//   bench_team [CONTACTS] [DESKTOP_CONTACTS] [ROUNDS]   (10000, 3000 and 2 unless given)
//
// 1. One desktop, a CONTACTS-contact all-contacts recording (Call, Completed:
//    field 42 advanced, one history record each) into an SQLite file (WAL,
//    synchronous=NORMAL) and into PostgreSQL with synchronous_commit=off:
//    the same durability (a commit survives the contact manager being
//    killed; a crash of the machine or the server may lose the last moments
//    of commits, never make the database inconsistent). ROUNDS rounds,
//    alternating; the best of each counts. The server is a throwaway cluster
//    this program starts, with the server's own durable settings.
// 2. 1, 2 and 4 desktops recording DESKTOP_CONTACTS contacts each into one
//    PostgreSQL database at once, all from the first contact: records per
//    second in all, the time the programs spent in the lock calls (Islocked
//    and Edit: asking and taking), and the contacts refused as held.
// 3. The store's part alone (what cmhost does for each contact, without the
//    program and the channel), per contact on each engine, and the server's
//    transactions per contact (each statement outside a transaction is one).
#include "audit.h"
#include "desktop.h"

#include "store/store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

using namespace cmhost;
using namespace testing;

namespace {

int cluster(const QString &command, const QString &folder)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral(QUORVANE_CLUSTER), {command, folder, QStringLiteral("--durable")});
    p.waitForFinished(120000);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

std::string load()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().left(14).toStdString() : std::string("?");
}

// The server's transactions so far in the database `name` names.
qint64 transactions(const QString &name)
{
    auto db = DatabaseReader::open(name);
    if (!db)
        return 0;
    // Statistics reach the view once the sessions that made them are idle.
    QThread::msleep(1200);
    db->value("SELECT pg_stat_clear_snapshot()");
    return db
        ->value("SELECT xact_commit + xact_rollback FROM pg_stat_database WHERE datname = "
                "current_database()")
        .toLongLong();
}

struct Walks {
    bool ok = true;
    double seconds = 0;   // from the first walk's start to the last one's end
    qint64 records = 0;   // history records written
    qint64 refused = 0;   // contacts refused as held (locked-contact boxes)
    double lockShare = 0; // of the walks' time, in Islocked and Edit
};

// `desktops` desktops record every contact of `name` at once.
Walks recordAtOnce(const QString &name, int desktops, const QString &regarding)
{
    Walks w;
    const qint64 before = historyCount(name);
    std::vector<std::unique_ptr<Desktop>> desks;
    for (int d = 0; d < desktops; ++d) {
        desks.push_back(std::make_unique<Desktop>());
        if (!desks.back()->start(name, {QStringLiteral("--headless")})) {
            std::fprintf(stderr, "bench_team: %s\n", qPrintable(desks.back()->lastError));
            w.ok = false;
            return w;
        }
    }
    std::vector<std::unique_ptr<Recording>> recordings;
    for (auto &desk : desks)
        recordings.push_back(
            desk->record({QStringLiteral("--activity"), QStringLiteral("Call"), QStringLiteral("--result"),
                          QStringLiteral("0"), QStringLiteral("--regarding-file"), regarding,
                          QStringLiteral("--timing")}));
    qint64 first = 0, last = 0, walking = 0, locking = 0;
    for (auto &r : recordings) {
        const RecorderRun run = r->finish(3600 * 1000);
        if (!run.normalExit || run.exitCode != 0 || !run.ended) {
            std::fprintf(stderr, "bench_team: a recording failed: %s\n", qPrintable(run.summary()));
            w.ok = false;
        }
        first = first == 0 ? run.walkStart : std::min(first, run.walkStart);
        last = std::max(last, run.walkEnd);
        walking += run.walkEnd - run.walkStart;
        for (const char *member : {"Islocked", "Edit"})
            if (auto it = run.timing.find(QLatin1String(member)); it != run.timing.end())
                locking += it->second.nanoseconds;
        w.refused += qint64(run.boxes.size());
    }
    w.seconds = double(last - first) / 1e9;
    w.records = historyCount(name) - before;
    w.lockShare = walking > 0 ? double(locking) / double(walking) : 0;
    return w;
}

// The store's part of one contact's recording, as cmhost makes it for the
// program's calls: Islocked, Edit, Update (the date, only later, and the
// lock let go), the history record's Update.
void storePart(Store &store, const std::vector<QString> &ids)
{
    const LockHolder me{QStringLiteral("bench"), QStringLiteral("desk-1")};
    QElapsedTimer tell;
    tell.start();
    for (std::size_t n = 0; n < ids.size(); ++n) {
        const QString &id = ids[n];
        if (store.holderOf(id) || !store.holdContact(id, me).held)
            continue;
        store.setFields(id, {{field::LastReach, QStringLiteral("2024-05-01")}}, DateWrite::OnlyLater);
        store.releaseContact(id);
        HistoryRow row;
        row.type = QStringLiteral("1");
        row.regarding = QStringLiteral("Quarterly call");
        row.dateText = QStringLiteral("5/1/2024 10:00:00 AM");
        row.contactId = id;
        row.manager = ids.front();
        row.when = QStringLiteral("2024-05-01T10:00:00");
        store.addHistory(row);
        // The contact manager tells other desktops five times a second.
        if (tell.hasExpired(200)) {
            store.tellOthers();
            tell.start();
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int contacts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int deskContacts = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3000;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 2;
    qputenv("CMHOST", CMHOST_PATH);
    qputenv("QUORVANE_RECORDER", RECORDER_PATH);
    // The commit setting that matches the SQLite file's durability, for
    // every session of the contact managers (a team sets it on its database).
    qputenv("PGOPTIONS", "-c synchronous_commit=off");

    QTemporaryDir dir;
    const QString serverFolder =
        QDir::temp().filePath(QStringLiteral("quorvane-bench-pg-%1").arg(QCoreApplication::applicationPid()));
    if (cluster(QStringLiteral("start"), serverFolder) != 0) {
        std::fprintf(stderr, "bench_team: cannot start a PostgreSQL cluster in %s\n",
                     qPrintable(serverFolder));
        return 1;
    }
    const QString server = QStringLiteral("host=%1 user=cmhost dbname=postgres").arg(serverFolder);
    const QString file = dir.filePath(QStringLiteral("bench.cmdb"));
    const QString regarding = dir.filePath(QStringLiteral("regarding.txt"));
    {
        QFile f(regarding);
        if (!f.open(QIODevice::WriteOnly) || f.write("Quarterly call") < 0)
            return 1;
    }
    int rc = 0;
    try {
        std::printf("machine load %s\n\n", load().c_str());
        std::printf("1. One desktop, %d contacts, all-contacts recording through the program (best of %d):\n",
                    contacts, rounds);
        const char *names[2] = {"SQLite file (WAL, synchronous=NORMAL)",
                                "PostgreSQL (synchronous_commit=off)"};
        double best[2] = {1e18, 1e18};
        qint64 serverTransactions = 0;
        for (int round = 0; round < rounds; ++round)
            for (int e = 0; e < 2; ++e) {
                const QString name = e == 0 ? file : server;
                Store::create(name, DemoOptions{contacts, 3}, true);
                const qint64 before = e == 1 ? transactions(name) : 0;
                const Walks w = recordAtOnce(name, 1, regarding);
                if (!w.ok || w.records != contacts) {
                    std::fprintf(stderr, "bench_team: %lld records of %d\n", w.records, contacts);
                    throw StoreError("a recording did not go through");
                }
                if (e == 1)
                    serverTransactions = transactions(name) - before;
                const double us = w.seconds * 1e6 / double(contacts);
                best[e] = std::min(best[e], us);
                std::printf("  round %d  %-40s %8.1f us per contact (load %s)\n", round + 1, names[e], us,
                            load().c_str());
            }
        std::printf(
            "  PostgreSQL / SQLite: %.2f (goal: 1.5 at most); %.2f server transactions per contact\n\n",
            best[1] / best[0], double(serverTransactions) / double(contacts));

        std::printf(
            "2. Desktops recording into one server at once (%d contacts, each desktop walks them all):\n",
            deskContacts);
        double one = 0;
        for (int desktops : {1, 2, 4}) {
            Store::create(server, DemoOptions{deskContacts, 3}, true);
            const Walks w = recordAtOnce(server, desktops, regarding);
            if (!w.ok)
                throw StoreError("a recording did not go through");
            const double rate = double(w.records) / w.seconds;
            if (desktops == 1)
                one = rate;
            std::printf(
                "  %d desktop%s %7.0f records/s in all (%.2fx one), %lld refused as held, %.1f%% of the "
                "walks' time in Islocked and Edit (load %s)\n",
                desktops, desktops == 1 ? ": " : "s:", rate, rate / one, w.refused, 100.0 * w.lockShare,
                load().c_str());
        }
        std::printf("  (goal: four desktops at least 1.6x one)\n\n");

        std::printf("3. The store's part alone, %d contacts:\n", contacts);
        double part[2] = {};
        for (int e = 0; e < 2; ++e) {
            const QString name = e == 0 ? file : server;
            Store::create(name, DemoOptions{contacts, 3}, true);
            auto store = Store::open(name);
            const auto ids = store->contactIds();
            const qint64 before = e == 1 ? transactions(name) : 0;
            QElapsedTimer t;
            t.start();
            storePart(*store, ids);
            part[e] = double(t.nsecsElapsed()) / 1000.0 / double(contacts);
            std::printf("  %-40s %8.1f us per contact", names[e], part[e]);
            if (e == 1)
                std::printf(", %.2f server transactions per contact",
                            double(transactions(name) - before) / double(contacts));
            std::printf("\n");
        }
        std::printf("  PostgreSQL / SQLite: %.2f\n", part[1] / part[0]);
    } catch (const StoreError &e) {
        std::fprintf(stderr, "bench_team: %s\n", e.what());
        rc = 1;
    }
    cluster(QStringLiteral("stop"), serverFolder);
    return rc;
}
