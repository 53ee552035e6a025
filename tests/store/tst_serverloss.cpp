// The server goes away under an open database and comes back: calls fail
// with a lost connection that says the server cannot be reached, nothing is
// half-written, and the next call after its return connects again by itself,
// with the connection's record locks taken again.
#include "store/store.h"

#include <QProcess>
#include <QTest>

using namespace cmhost;

class TestServerLoss : public QObject {
    Q_OBJECT
    QString server;

    bool cluster(const char *command)
    {
        return QProcess::execute(qEnvironmentVariable("QUORVANE_TEST_CLUSTER"),
                                 {QLatin1String(command), server}) == 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("QUORVANE_TEST_CLUSTER"), "run through ctest");
        // Beside the other tests' server (a folder the server's user may reach).
        server = qEnvironmentVariable("QUORVANE_TEST_POSTGRES") + QStringLiteral("-serverloss");
        QVERIFY(cluster("start"));
    }
    void cleanupTestCase() { cluster("stop"); }

    void callsFailThenReconnect()
    {
        const QString name = QStringLiteral("host=%1 user=cmhost dbname=postgres").arg(server);
        Store::create(name, DemoOptions{5, 1});
        auto store = Store::open(name);
        auto other = Store::open(name);
        const std::vector<QString> ids = store->contactIds();
        QVERIFY(store->holdContact(ids.at(1), LockHolder{QStringLiteral("Ann"), QStringLiteral("d1")}).held);

        QVERIFY(cluster("pause"));
        HistoryRow row;
        row.contactId = ids.at(2);
        row.when = QStringLiteral("2024-01-01T00:00:00");
        try {
            store->addHistory(row);
            QFAIL("a write succeeded without a server");
        } catch (const StoreError &e) {
            QCOMPARE(e.kind(), StoreError::Kind::ConnectionLost);
            QVERIFY2(QByteArray(e.what()).contains("the database server cannot be reached"), e.what());
        }
        // A transaction cut short by the server's loss: nothing of it is kept.
        QVERIFY_THROWS_EXCEPTION(StoreError,
                                 store->setFields(ids.at(3), {{field::Name, QStringLiteral("Half")},
                                                              {field::Company, QStringLiteral("Done")}}));

        QVERIFY(cluster("resume"));
        // The next call connects again by itself.
        store->addHistory(row);
        QCOMPARE(store->historyOf(ids.at(2)).size(), std::size_t(1));
        QVERIFY(*store->field(ids.at(3), field::Name) != QLatin1String("Half"));
        // Its lock is its own again, and still refused to the other desktop.
        QVERIFY(!store->holderOf(ids.at(1)));
        QVERIFY(other->holderOf(ids.at(1)));
        QVERIFY(!other->holdContact(ids.at(1), LockHolder{}).held);
        // The other desktop, cut off too, hears of what it missed.
        QVERIFY(other->changedElsewhere());
    }
};

QTEST_GUILESS_MAIN(TestServerLoss)
#include "tst_serverloss.moc"
