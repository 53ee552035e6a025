// The look before sleeping decides from how its own looks went and from how
// crowded the machine is: looking goes on while it pays, pauses for longer
// and longer after looks that did not, never looks while the machine is
// crowded, and never when it is off.
#include "look/look.h"

#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

using look::Look;

namespace {
// What the machine is like at each message of a row (c: crowded).
QString crowds;
qsizetype message = 0;
bool crowdedNow()
{
    return message < crowds.size() && crowds.at(message) == QLatin1Char('c');
}
bool neverCrowded()
{
    return false;
}
} // namespace

class TestLookDecisions : public QObject {
    Q_OBJECT

private slots:
    void looksFollowWhatTheyFound_data();
    void looksFollowWhatTheyFound();
    void lookingTriesUntilFoundOrTimeIsUp();
    void anOffLookNeverTries();
    void aMachineFullOfBusyThreadsIsCrowded();
    void runnableThreadsAreRead_data();
    void runnableThreadsAreRead();
};

// Each row: how the looks go, in turn (h: found the message on its own core;
// w: found it, but another process had the core meanwhile; m: found nothing;
// once these run out every look finds it), and which of the messages are
// looked for (L) and which are not (-).
void TestLookDecisions::looksFollowWhatTheyFound_data()
{
    QTest::addColumn<QString>("outcomes");
    QTest::addColumn<QString>("looks");
    QTest::addColumn<QString>("crowded"); // c: the machine is crowded at that message

    const QString none;
    QString longest;
    for (unsigned skip : {1u, 3u, 7u, 15u, 31u, 63u, 127u, 255u, 511u, 1023u, 1023u, 1023u})
        longest += QLatin1Char('L') + QString(int(skip), QLatin1Char('-'));
    longest += QLatin1String("LL");

    // clang-format off
    QTest::newRow("looks that pay go on") << "hhhhhh" << "LLLLLLLL" << none;
    QTest::newRow("one that does not leaves out the next") << "hm" << "LL-LLL" << none;
    QTest::newRow("the pause doubles with each one after it")
        << "mmmm" << "L-L---L-------L---------------LL" << none;
    QTest::newRow("a look made to wait for its core did not pay") << "ww" << "L-L---LL" << none;
    // two misses (pause 3), a paid look, then a miss pauses 3, not 1
    QTest::newRow("one that pays shortens the pauses after it") << "mmhm" << "L-L---LL---LL" << none;
    QTest::newRow("paid looks make up for earlier misses") << "mmhhm" << "L-L---LLL-LL" << none;
    QTest::newRow("the pause stops growing at 1023 messages") << QString(12, QLatin1Char('m')) << longest << none;
    QTest::newRow("none while the machine is crowded") << "" << "LL--LL" << "--cc--";
    // a crowd neither lengthens a pause nor counts as a look that did not pay
    QTest::newRow("a crowd is no miss") << "mh" << "L-L-LLL" << "-c-c---";
    // clang-format on
}

void TestLookDecisions::looksFollowWhatTheyFound()
{
    QFETCH(QString, outcomes);
    QFETCH(QString, looks);
    QFETCH(QString, crowded);
    crowds = crowded;
    Look look(50, crowdedNow);
    QString seen;
    qsizetype next = 0;
    for (message = 0; message < looks.size(); ++message) {
        const std::uint64_t budget = look.next();
        if (budget == 0) {
            seen += QLatin1Char('-');
            continue;
        }
        QCOMPARE(budget, std::uint64_t(50));
        seen += QLatin1Char('L');
        const QChar outcome = next < outcomes.size() ? outcomes.at(next++) : QLatin1Char('h');
        look.went(outcome != QLatin1Char('m'), outcome == QLatin1Char('w'));
    }
    QCOMPARE(seen, looks);
}

void TestLookDecisions::lookingTriesUntilFoundOrTimeIsUp()
{
    Look look(200, neverCrowded);
    int tries = 0;
    QVERIFY(look.lookFor([&] { return ++tries == 3; }));
    QCOMPARE(tries, 3);

    // Nothing comes: it tries until its time is up, gives up, and leaves
    // the next message alone.
    look = Look(200, neverCrowded);
    tries = 0;
    const std::uint64_t began = Look::wallUs();
    QVERIFY(!look.lookFor([&] { return ++tries, false; }));
    QVERIFY(Look::wallUs() - began >= 200);
    QVERIFY(tries > 1);
    QCOMPARE(look.skipped(), 1u);
    tries = 0;
    QVERIFY(!look.lookFor([&] { return ++tries, true; }));
    QCOMPARE(tries, 0);
}

void TestLookDecisions::anOffLookNeverTries()
{
    Look look(0, neverCrowded);
    for (int i = 0; i < 100; ++i) {
        QCOMPARE(look.next(), std::uint64_t(0));
        look.went(false, false);
    }
    int tries = 0;
    QVERIFY(!look.lookFor([&] { return ++tries, true; }));
    QCOMPARE(tries, 0);
}

void TestLookDecisions::runnableThreadsAreRead_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("runnable");
    QTest::newRow("as the kernel writes it") << QByteArray("0.61 2.45 2.68 3/412 12345\n") << 3;
    QTest::newRow("many") << QByteArray("12.00 9.50 7.25 17/1024 99") << 17;
    QTest::newRow("no count") << QByteArray("0.61 2.45 2.68 /412 12345") << -1;
    QTest::newRow("not a number") << QByteArray("0.61 2.45 2.68 x/412 12345") << -1;
    QTest::newRow("too few fields") << QByteArray("0.61 2.45 3/412") << -1;
    QTest::newRow("no slash") << QByteArray("0.61 2.45 2.68 3 412") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
}

void TestLookDecisions::runnableThreadsAreRead()
{
    QFETCH(QByteArray, text);
    QFETCH(int, runnable);
    QCOMPARE(look::runnableIn(std::string_view(text.constData(), std::size_t(text.size()))), runnable);
}

// The real sampler: with twice as many busy threads as this process has cores,
// and two more, the machine is crowded, whatever else runs on it.
void TestLookDecisions::aMachineFullOfBusyThreadsIsCrowded()
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (unsigned i = 0; i < 2 * cores + 2; ++i)
        busy.emplace_back([&stop] {
            while (!stop.load(std::memory_order_relaxed)) {
            }
        });
    // The average settles within a few samples, 10 ms apart.
    bool crowded = false;
    for (int i = 0; i < 200 && !crowded; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(11));
        crowded = look::machineCrowded();
    }
    stop = true;
    for (std::thread &t : busy)
        t.join();
    QVERIFY(crowded);
}

QTEST_GUILESS_MAIN(TestLookDecisions)
#include "tst_decisions.moc"
