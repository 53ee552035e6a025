// What a recording costs the contact manager's store on each engine, and
// what desktops recording into one server at once get done.
//
//   bench_team [CONTACTS]      (10000 unless given)
//
// A recording of one contact is what cmhost does for it in an all-contacts
// Call, Completed walk: Islocked (who holds it), Edit (its lock), the date
// field read, Update (the date, only later; the lock let go), the history
// record. The automation calls around them are the same for both engines
// and are measured by bench_recording.
//
// 1. One desktop, CONTACTS contacts, on an SQLite file (WAL,
//    synchronous=NORMAL) and on PostgreSQL with synchronous_commit=off: the
//    same durability (a commit survives the contact manager being killed;
//    an operating system crash may lose the last moments of commits, never
//    make the database inconsistent). The server is a throwaway cluster
//    started by this program with the server's own durable settings.
// 2. 1, 2 and 4 desktops (a connection each, on threads) recording the
//    contacts of one PostgreSQL database at once, each walking all contacts
//    from its own starting point (so they meet on held contacts): records
//    per second in all, and the time spent on locks (taking, and refused).
#include "store/store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace cmhost;

namespace {

struct Walk {
    qint64 records = 0;
    qint64 refused = 0;
    qint64 lockNs = 0;
};

// One desktop's walk over `ids`, from `start`.
Walk record(Store &store, const std::vector<QString> &ids, std::size_t start, const QString &desktop)
{
    Walk w;
    const LockHolder me{QStringLiteral("bench"), desktop};
    QElapsedTimer clock, tell;
    tell.start();
    for (std::size_t n = 0; n < ids.size(); ++n) {
        const QString &id = ids[(start + n) % ids.size()];
        clock.start();
        const bool free = !store.holderOf(id);
        const bool held = free && store.holdContact(id, me).held;
        w.lockNs += clock.nsecsElapsed();
        if (!held) {
            ++w.refused;
            continue;
        }
        const QString date = QStringLiteral("2024-05-%1").arg(1 + int(n % 28), 2, 10, QLatin1Char('0'));
        (void)store.field(id, field::LastReach);
        store.setFields(id, {{field::LastReach, date}}, DateWrite::OnlyLater);
        clock.start();
        store.releaseContact(id);
        w.lockNs += clock.nsecsElapsed();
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
        ++w.records;
    }
    return w;
}

int cluster(const QString &command, const QString &folder)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral(QUORVANE_CLUSTER), {command, folder, QStringLiteral("--durable")});
    p.waitForFinished(120000);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int contacts = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir dir;
    const QString serverFolder =
        QDir::temp().filePath(QStringLiteral("quorvane-bench-pg-%1").arg(QCoreApplication::applicationPid()));
    if (cluster(QStringLiteral("start"), serverFolder) != 0) {
        std::fprintf(stderr, "bench_team: cannot start a PostgreSQL cluster in %s\n",
                     qPrintable(serverFolder));
        return 1;
    }
    // The commit setting that matches the SQLite file's durability.
    qputenv("PGOPTIONS", "-c synchronous_commit=off");
    int rc = 0;
    try {
        const QString file = dir.filePath(QStringLiteral("bench.cmdb"));
        const QString db = QStringLiteral("host=%1 user=cmhost dbname=postgres").arg(serverFolder);
        std::printf("One desktop, %d contacts (the store's part of an all-contacts recording):\n", contacts);
        double perContact[2] = {};
        const char *names[2] = {"SQLite file (WAL, synchronous=NORMAL)",
                                "PostgreSQL (synchronous_commit=off)"};
        for (int e = 0; e < 2; ++e) {
            const QString name = e == 0 ? file : db;
            Store::create(name, DemoOptions{contacts, 3}, true);
            auto store = Store::open(name);
            const auto ids = store->contactIds();
            QElapsedTimer t;
            t.start();
            const Walk w = record(*store, ids, 0, QStringLiteral("desk-1"));
            const double us = double(t.nsecsElapsed()) / 1000.0 / double(w.records);
            perContact[e] = us;
            std::printf("  %-40s %8.1f µs per contact (%lld records)\n", names[e], us, w.records);
        }
        std::printf("  PostgreSQL / SQLite: %.2f (goal: 1.5 at most)\n\n", perContact[1] / perContact[0]);

        std::printf(
            "Desktops recording into one server at once (%d contacts, each desktop walks them all):\n",
            contacts);
        double one = 0;
        for (int desktops : {1, 2, 4}) {
            Store::create(db, DemoOptions{contacts, 3}, true);
            std::vector<QString> ids = Store::open(db)->contactIds();
            std::vector<Walk> walks(static_cast<std::size_t>(desktops));
            std::vector<std::string> failures(static_cast<std::size_t>(desktops));
            std::vector<std::unique_ptr<Store>> stores;
            for (int d = 0; d < desktops; ++d)
                stores.push_back(Store::open(db));
            QElapsedTimer t;
            t.start();
            std::vector<std::thread> threads;
            for (int d = 0; d < desktops; ++d)
                threads.emplace_back([&, d] {
                    try {
                        walks[std::size_t(d)] = record(*stores[std::size_t(d)], ids,
                                                       std::size_t(d) * ids.size() / std::size_t(desktops),
                                                       QStringLiteral("desk-%1").arg(d + 1));
                    } catch (const std::exception &e) {
                        failures[std::size_t(d)] = e.what();
                    }
                });
            for (auto &th : threads)
                th.join();
            const double seconds = double(t.nsecsElapsed()) / 1e9;
            qint64 records = 0, refused = 0, lockNs = 0;
            for (int d = 0; d < desktops; ++d) {
                if (!failures[std::size_t(d)].empty())
                    throw StoreError(failures[std::size_t(d)]);
                records += walks[std::size_t(d)].records;
                refused += walks[std::size_t(d)].refused;
                lockNs += walks[std::size_t(d)].lockNs;
            }
            const double rate = double(records) / seconds;
            if (desktops == 1)
                one = rate;
            std::printf("  %d desktop%s %8.0f records/s in all (%.2fx one), %lld refused as held, "
                        "%.1f%% of the time on locks\n",
                        desktops, desktops == 1 ? ": " : "s:", rate, rate / one, refused,
                        100.0 * double(lockNs) / 1e9 / (seconds * desktops));
        }
        std::printf("  (goal: four desktops at least 1.6x one)\n");
    } catch (const StoreError &e) {
        std::fprintf(stderr, "bench_team: %s\n", e.what());
        rc = 1;
    }
    cluster(QStringLiteral("stop"), serverFolder);
    return rc;
}
