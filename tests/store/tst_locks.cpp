// What must hold across desktops that share a database, on both engines:
// record locks seen by every connection and gone with the one that holds
// them (closed, or its process killed), and date fields that only move later,
// even when two desktops write them at once.
#include "cmhost.h"
#include "engines.h"
#include "pgserver.h"

#include "store/sqlite.h"
#include "store/store.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <QTest>

#include <thread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace cmhost;
using testing::engines;
using testing::NewDatabases;

// Two Store objects on one database stand for two desktops, as each has its own connection. Where
// the end of a process matters, a real second process is started or forked instead.
class TestLocks : public QObject {
    Q_OBJECT
    NewDatabases databases;
    pid_t zombie = 0; // a child that ended, left unreaped until the end

    QString newDatabase(const QString &engine, int contacts = 6)
    {
        const QString name = databases.name(engine);
        Store::create(name, DemoOptions{contacts, 2});
        return name;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(testpg::available(), "the PostgreSQL cases need the test server (ctest starts it)");
    }
    void cleanupTestCase()
    {
        // Reaps the child forked in holdersAreToldFromTheirProcess_data(), which must stay a
        // zombie until its rows have run. The test guards against 0 and -1, which would make
        // waitpid wait for other children.
        if (zombie > 0)
            ::waitpid(zombie, nullptr, 0);
    }

    void connectionsSeeEachOthersLocks_data() { engines(); }
    void connectionsSeeEachOthersLocks()
    {
        QFETCH(QString, engine);
        const QString name = newDatabase(engine);
        auto a = Store::open(name), b = Store::open(name);
        const QString x = a->contactIds().at(1), y = a->contactIds().at(2);
        const LockHolder ann{QStringLiteral("Ann"), QStringLiteral("desk-1")};
        const LockHolder bob{QStringLiteral("Bob"), QStringLiteral("desk-2")};

        QVERIFY(a->holdContact(x, ann).held);
        QVERIFY(a->holdContact(x, ann).held); // again: still its own
        // holderOf() tells of other connections' locks, so the holder itself gets no answer.
        QVERIFY(!a->holderOf(x));
        // The refusal carries the name and desktop of the holder, so the caller can say who has
        // the contact without a second question.
        const HoldResult refused = b->holdContact(x, bob);
        QVERIFY(!refused.held);
        QVERIFY(refused.holder);
        QCOMPARE(refused.holder->user, ann.user);
        QCOMPARE(refused.holder->desktop, ann.desktop);
        QCOMPARE(b->holderOf(x)->user, ann.user);
        QCOMPARE(b->locksElsewhere().size(), std::size_t(1));
        // An unknown contact is reported as missing, which is different from being held by someone
        // else.
        QVERIFY(b->holdContact(QStringLiteral("nobody"), bob).missing);

        // Let go: the other connection takes it.
        a->releaseContact(x);
        QVERIFY(!b->holderOf(x));
        QVERIFY(b->holdContact(x, bob).held);
        // The parts are now swapped: a, which held x first, is refused like anyone else while b
        // has it.
        QVERIFY(!a->holdContact(x, ann).held);

        // A connection that closes lets go of what it held.
        QVERIFY(a->holdContact(y, ann).held);
        QVERIFY(b->holderOf(y));
        // Nothing releases y by hand; closing the connection has to do it.
        a.reset();
        QVERIFY(!b->holderOf(y));
        QVERIFY(b->holdContact(y, bob).held);
    }

    void aKilledHolderLeavesNoLock_data() { engines(); }
    void aKilledHolderLeavesNoLock()
    {
        QFETCH(QString, engine);
        const QString name = newDatabase(engine);
        testing::CmHost host;
        QVERIFY2(host.serveWith({name, QStringLiteral("--headless")}), qPrintable(host.lastError));
        auto store = Store::open(name);
        const QString x = store->contactIds().at(3);
        // The lock is taken by the other process, so this store can learn of it only through the
        // database.
        QVERIFY(host.ctl({QStringLiteral("lock"), x}));
        const auto holder = store->holderOf(x);
        QVERIFY2(holder, "a lock taken in another process is not seen");
        QCOMPARE(holder->user, store->users().at(0).name);
        QVERIFY(holder->desktop.startsWith(QSysInfo::machineHostName()));
        // An empty LockHolder is refused too: what counts is the connection, not the name given
        // with it.
        QVERIFY(!store->holdContact(x, LockHolder{}).held);

        // A killed process cannot release anything itself, so the lock has to lapse without its
        // help.
        host.kill();
        // The server lets go of a dead client's session as soon as it sees
        // its socket close; a file's lock is dead with its process.
        QTRY_VERIFY_WITH_TIMEOUT(!store->holderOf(x), 20000);
        QVERIFY(store->holdContact(x, LockHolder{}).held);
    }

    void holdersAreToldFromTheirProcess_data()
    {
        QTest::addColumn<QString>("mark");
        QTest::addColumn<bool>("alive");
        const QString host = QSysInfo::machineHostName();
        QString boot, start;
        {
            // This process's own figures, as a lock of another engine in it would carry them.
            QFile b(QStringLiteral("/proc/sys/kernel/random/boot_id"));
            QVERIFY(b.open(QIODevice::ReadOnly));
            boot = QString::fromLatin1(b.readAll()).trimmed();
            QFile s(QStringLiteral("/proc/1/stat"));
            QVERIFY(s.open(QIODevice::ReadOnly));
            const QString stat = QString::fromLatin1(s.readAll());
            // The process name in parentheses may itself hold spaces or brackets, so the split
            // starts after the last one, and + 2 skips it and the space. Index 0 is then the
            // state, field 3 of the line, and index 19 is field 22, the start time.
            start = stat.mid(stat.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' ')).at(19);
        }
        // A process killed whose parent has not yet reaped it (it waits
        // for something else): its /proc entry stays, the process is gone.
        zombie = ::fork();
        // The child ends at once without returning into the test. The _exit() is there in case
        // raise() comes back, and it skips the exit handlers inherited from the parent.
        if (zombie == 0) {
            ::raise(SIGKILL);
            ::_exit(1);
        }
        QVERIFY(zombie > 0);
        QString zombieStart;
        // The child dies in its own time, so its state is read again until it is Z, and the start
        // time is kept from the same reading. value() gives an empty text where a field is
        // missing, so a short line just means another try.
        QTRY_VERIFY([&] {
            QFile z(QStringLiteral("/proc/%1/stat").arg(zombie));
            if (!z.open(QIODevice::ReadOnly))
                return false;
            const QStringList fields = QString::fromLatin1(z.readAll())
                                           .section(QLatin1Char(')'), -1)
                                           .trimmed()
                                           .split(QLatin1Char(' '));
            zombieStart = fields.value(19);
            return fields.value(0) == QLatin1String("Z");
        }());
        // A mark is made of host, boot, process ID, start time and a last part, with slashes
        // between. Process 1 lives as long as the system does, so its real figures describe a live
        // holder.
        QTest::newRow("a live process") << QStringLiteral("%1/%2/1/%3/x").arg(host, boot, start) << true;
        QTest::newRow("a killed process not yet reaped")
            << QStringLiteral("%1/%2/%3/%4/x").arg(host, boot).arg(zombie).arg(zombieStart) << false;
        // Appends a digit to the start time, so 12 becomes 121. Process 1 is running, but it is
        // not the one that made the mark, so the ID alone must not count as proof of life.
        QTest::newRow("its process ID reused")
            << QStringLiteral("%1/%2/1/%3/x").arg(host, boot, start + QLatin1Char('1')) << false;
        // The number lies above the highest process ID that Linux gives out, so no process can
        // have it.
        QTest::newRow("an ended process") << QStringLiteral("%1/%2/999999999/1/x").arg(host, boot) << false;
        QTest::newRow("before the last boot")
            << QStringLiteral("%1/not-this-boot/1/%2/x").arg(host, start) << false;
        // A process on another machine cannot be looked up from here. It counts as alive, as
        // taking it for dead could break a lock still in use.
        QTest::newRow("another machine") << QStringLiteral("elsewhere.example/b/1/1/x") << true;
        // The process ID is that of this running test, yet the mark counts as dead: a live process
        // is not enough without the engine that made the mark.
        QTest::newRow("this process, an engine closed since")
            << QStringLiteral("%1/%2/%3/0/x").arg(host, boot).arg(QCoreApplication::applicationPid())
            << false;
        QTest::newRow("not a mark") << QStringLiteral("garbage") << false;
    }
    void holdersAreToldFromTheirProcess()
    {
        QFETCH(QString, mark);
        QFETCH(bool, alive);
        auto engine = SqliteEngine::createFile(databases.file(QStringLiteral("marks")));
        QCOMPARE(engine->holderAlive(mark, 1), alive);
        // The counterpart to the rows above: the mark of an engine that is still open must count
        // as alive.
        QVERIFY(engine->holderAlive(engine->holderMark(), 1));
    }

    void datesOnlyMoveLater_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("onlyLater");
        QTest::addColumn<QString>("result");
        for (const char *engine : {"sqlite", "postgresql"}) {
            const auto row = [&](const char *what, const char *stored, const char *written, bool later,
                                 const char *result) {
                QTest::addRow("%s: %s", engine, what) << engine << stored << written << later << result;
            };
            row("empty takes a date", "", "2024-03-09", true, "2024-03-09");
            row("a later date", "2024-03-09", "2024-03-10", true, "2024-03-10");
            row("an earlier date is kept out", "2024-03-09", "2024-03-01", true, "2024-03-09");
            // ISO dates and times sort as text in the order of time, so 11:30 comes after 10:00 on
            // the same day.
            row("a time later that day", "2024-03-09T10:00:00", "2024-03-09T11:30:00", true,
                "2024-03-09T11:30:00");
            row("the same day, earlier time", "2024-03-09T10:00:00", "2024-03-09T09:00:00", true,
                "2024-03-09T10:00:00");
            // An empty text sorts before every date, yet it is let through: clearing a date is not
            // the same as moving it back.
            row("clearing", "2024-03-09", "", true, "");
            row("a person's edit sets any date", "2024-03-09", "2024-03-01", false, "2024-03-01");
        }
    }
    void datesOnlyMoveLater()
    {
        QFETCH(QString, engine);
        QFETCH(QString, stored);
        QFETCH(QString, written);
        QFETCH(bool, onlyLater);
        QFETCH(QString, result);
        auto store = Store::open(newDatabase(engine, 2));
        const QString id = store->contactIds().at(1);
        store->setFields(id, {{field::LastReach, stored}});
        // The name goes in the same call as the date. It must be written even when the date is
        // kept out, so the rule holds for the date field and not for the whole change.
        store->setFields(id, {{field::LastReach, written}, {field::Name, QStringLiteral("New name")}},
                         onlyLater ? DateWrite::OnlyLater : DateWrite::AsGiven);
        QCOMPARE(*store->field(id, field::LastReach), result);
        QCOMPARE(*store->field(id, field::Name), QStringLiteral("New name"));
        // A date kept out is no error, but an unknown contact is, even though neither changes a
        // date.
        QVERIFY_THROWS_EXCEPTION(
            StoreError,
            store->setFields(QStringLiteral("nobody"), {{field::LastReach, written}}, DateWrite::OnlyLater));
    }

    void datesRaceToTheLatest_data() { engines(); }
    void datesRaceToTheLatest()
    {
        QFETCH(QString, engine);
        const QString name = newDatabase(engine, 4);
        const std::vector<QString> ids = Store::open(name)->contactIds();
        // Two desktops write the dates of the same contacts at once, each
        // in its own order: every contact ends with the latest date written.
        constexpr int writes = 150;
        // Each thread opens a store of its own, as a desktop would. Failures are handed back as
        // text, because an exception that leaves a thread's function ends the whole program.
        auto writer = [&](bool rising, std::string *failure) {
            try {
                auto store = Store::open(name);
                for (int i = 0; i < writes; ++i) {
                    const int day = rising ? i : writes - 1 - i;
                    // The rising writer uses odd offsets and the falling one even offsets, so the
                    // two do not write the same date. With 150 writes the offsets run from 0 to
                    // 299.
                    const QString date =
                        QDate(2024, 1, 1).addDays(day * 2 + (rising ? 1 : 0)).toString(Qt::ISODate);
                    store->setFields(ids[std::size_t(i) % ids.size()], {{field::LastAttempt, date}},
                                     DateWrite::OnlyLater);
                }
            } catch (const std::exception &e) {
                *failure = e.what();
            }
        };
        std::string failureA, failureB;
        std::thread a(writer, true, &failureA), b(writer, false, &failureB);
        // Both threads must have ended before their failure texts are read.
        a.join();
        b.join();
        QVERIFY2(failureA.empty(), failureA.c_str());
        QVERIFY2(failureB.empty(), failureB.c_str());
        auto store = Store::open(name);
        for (std::size_t c = 0; c < ids.size(); ++c) {
            QString latest;
            for (int i = 0; i < writes; ++i) {
                if (std::size_t(i) % ids.size() != c)
                    continue;
                // Works out the expected date from both writers' formulas. With four contacts,
                // contact 0 gets offset 297 at most from the rising writer and 298 from the
                // falling one, so 298 wins; for contact 1 it is 299 against 296. Each writer thus
                // wins on some contacts.
                for (bool rising : {true, false}) {
                    const int day = rising ? i : writes - 1 - i;
                    latest = std::max(
                        latest, QDate(2024, 1, 1).addDays(day * 2 + (rising ? 1 : 0)).toString(Qt::ISODate));
                }
            }
            QCOMPARE(*store->field(ids[c], field::LastAttempt), latest);
        }
    }
};

QTEST_GUILESS_MAIN(TestLocks)
#include "tst_locks.moc"
