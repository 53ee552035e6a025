// The channel's look before sleeping decides from how its own looks went:
// looking goes on while it pays, pauses for longer and longer after looks
// that did not, and never looks when it is off.
#include "automation/dbus/look.h"

#include <QTest>

using automation::dbus::Look;

class TestLook : public QObject {
    Q_OBJECT

private slots:
    void looksFollowWhatTheyFound_data();
    void looksFollowWhatTheyFound();
    void lookingTriesUntilFoundOrTimeIsUp();
    void anOffLookNeverTries();
};

// Each row: how the looks go, in turn (h: found the message on its own core;
// w: found it, but another process had the core meanwhile; m: found nothing;
// once these run out every look finds it), and which of the messages are
// looked for (L) and which are not (-).
void TestLook::looksFollowWhatTheyFound_data()
{
    QTest::addColumn<QString>("outcomes");
    QTest::addColumn<QString>("looks");

    QTest::newRow("looks that pay go on") << "hhhhhh"
                                          << "LLLLLLLL";
    QTest::newRow("one that does not leaves out the next") << "hm"
                                                           << "LL-LLL";
    QTest::newRow("the pause doubles with each one after it") << "mmmm"
                                                              << "L-L---L-------L---------------LL";
    QTest::newRow("a look made to wait for its core did not pay") << "ww"
                                                                  << "L-L---LL";
    QTest::newRow("one that pays shortens the pauses after it")
        // two misses (pause 3), a paid look, then a miss pauses 3, not 1
        << "mmhm"
        << "L-L---LL---LL";
    QTest::newRow("paid looks make up for earlier misses") << "mmhhm"
                                                           << "L-L---LLL-LL";
    QTest::newRow("the pause stops growing at 1023 messages") << QString(12, QLatin1Char('m')) << [] {
        QString s;
        for (unsigned skip : {1u, 3u, 7u, 15u, 31u, 63u, 127u, 255u, 511u, 1023u, 1023u, 1023u})
            s += QLatin1Char('L') + QString(int(skip), QLatin1Char('-'));
        return s + QLatin1String("LL");
    }();
}

void TestLook::looksFollowWhatTheyFound()
{
    QFETCH(QString, outcomes);
    QFETCH(QString, looks);
    Look look(50);
    QString seen;
    qsizetype next = 0;
    for (qsizetype i = 0; i < looks.size(); ++i) {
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

void TestLook::lookingTriesUntilFoundOrTimeIsUp()
{
    Look look(200);
    int tries = 0;
    QVERIFY(look.lookFor([&] { return ++tries == 3; }));
    QCOMPARE(tries, 3);

    // Nothing comes: it tries until its time is up, gives up, and leaves
    // the next message alone.
    look = Look(200);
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

void TestLook::anOffLookNeverTries()
{
    Look look(0);
    for (int i = 0; i < 100; ++i) {
        QCOMPARE(look.next(), std::uint64_t(0));
        look.went(false, false);
    }
    int tries = 0;
    QVERIFY(!look.lookFor([&] { return ++tries, true; }));
    QCOMPARE(tries, 0);
}

QTEST_GUILESS_MAIN(TestLook)
#include "tst_look.moc"
