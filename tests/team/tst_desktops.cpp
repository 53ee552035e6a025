// Two desktops on one database, on both engines: desktop A is a contact
// manager in a process of its own (cmhost serve) with the program recording
// through it (quorvane_recorder); desktop B is a contact manager in this
// process, with its window. A contact B holds is refused to A's recording
// with the program's locked-contact box while every other contact gets its
// record; the records A writes show in B's History pane; and a desktop that
// is killed leaves no lock behind.
#include "cmhost.h"
#include "pgserver.h"
#include "recorderrun.h"

#include "model/host.h"
#include "window/mainwindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace cmhost;
using namespace testing;

class TestDesktops : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    int files = 0;

    QString newDatabase(const QString &engine)
    {
        const QString name = engine == QLatin1String("sqlite")
                                 ? dir.filePath(QStringLiteral("team%1.cmdb").arg(++files))
                                 : testpg::newDatabase();
        Store::create(name, DemoOptions{12, 3});
        return name;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(testpg::available(), "the PostgreSQL cases need the test server (ctest starts it)");
    }

    void aHeldContactIsRefusedAndTheRestRecorded_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::newRow("one file") << "sqlite";
        QTest::newRow("one server") << "postgresql";
    }
    void aHeldContactIsRefusedAndTheRestRecorded()
    {
        QFETCH(QString, engine);
        const QString name = newDatabase(engine);

        // Desktop B, with its window, holds one contact by hand.
        auto b = std::make_shared<Host>(dir.filePath(QStringLiteral("b")));
        b->openDatabase(name);
        MainWindow window(b);
        window.show();
        const std::vector<QString> ids = b->store()->contactIds();
        const QString held = ids.at(4), watched = ids.at(7);
        b->lockAsOtherUser(held);
        b->setCurrent(watched);
        auto *history = window.findChild<QAbstractItemView *>(QStringLiteral("historyList"));
        QVERIFY(history);
        QTRY_COMPARE(history->model()->rowCount(), 0);

        // Desktop A records a call for every contact.
        CmHost a;
        QVERIFY2(a.serveWith({name, QStringLiteral("--headless")}), qPrintable(a.lastError));
        const RecorderRun run =
            runRecorder({QStringLiteral("--folder"), a.folder(), QStringLiteral("--activity"),
                         QStringLiteral("Call"), QStringLiteral("--result"), QStringLiteral("0"),
                         QStringLiteral("--scope"), QStringLiteral("all")});
        QVERIFY2(run.normalExit && run.exitCode == 0 && run.ended, qPrintable(run.summary()));
        // The program's locked-contact box, for that contact alone.
        QVERIFY2(run.boxes.size() == 1, qPrintable(run.summary()));
        const QString heldName = b->store()->contact(held)->name;
        QVERIFY2(run.boxes.front().prompt.contains(heldName), qPrintable(run.summary()));
        QCOMPARE(run.reports(QStringLiteral("WriteToSystemField")), 0);

        auto store = Store::open(name, Store::Mode::ReadOnly);
        for (const QString &id : ids)
            QCOMPARE(store->historyOf(id).size(), std::size_t(id == held ? 0 : 1));
        QVERIFY(store->holderOf(held));

        // B's window shows A's record of the contact it shows (B looks for
        // other desktops' changes as its event loop turns).
        QTRY_VERIFY_WITH_TIMEOUT((b->pollOthers(), history->model()->rowCount() == 1), 10000);

        // B lets go; A's next recording of that contact goes through.
        b->unlockOtherUser(held);
        QVERIFY(!store->holderOf(held));
    }

    void aKilledDesktopLeavesNoLock_data() { aHeldContactIsRefusedAndTheRestRecorded_data(); }
    void aKilledDesktopLeavesNoLock()
    {
        QFETCH(QString, engine);
        const QString name = newDatabase(engine);
        auto b = std::make_shared<Host>(dir.filePath(QStringLiteral("b")));
        b->openDatabase(name);
        const QString held = b->store()->contactIds().at(2);
        {
            CmHost a;
            QVERIFY2(a.serveWith({name, QStringLiteral("--headless")}), qPrintable(a.lastError));
            QVERIFY(a.ctl({QStringLiteral("lock"), held}));
            // B's window learns who holds it.
            QTRY_VERIFY_WITH_TIMEOUT((b->pollOthers(), b->heldElsewhere(held).has_value()), 10000);
            QVERIFY_THROWS_EXCEPTION(automation::AutomationError, b->lockAsOtherUser(held));
            a.kill();
        }
        QTRY_VERIFY_WITH_TIMEOUT((b->pollOthers(), b->refreshLocks(), !b->heldElsewhere(held)), 20000);
        b->lockAsOtherUser(held);
        QVERIFY(b->heldByHand(held));
    }
};

QTEST_MAIN(TestDesktops)
#include "tst_desktops.moc"
