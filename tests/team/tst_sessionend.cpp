// A desktop's session ends (its user logs out: the session bus goes) while a
// program records through its contact manager, on a file and on a server.
// The contact manager closes as its user would: the program's channel ends
// with it (the program reports, and every record it wrote is whole), its
// database connection goes, and the contacts it held with it.
#include "audit.h"
#include "desktop.h"
#include "pgserver.h"

#include "store/store.h"

#include <QTemporaryDir>
#include <QTest>

using namespace cmhost;
using namespace testing;

class TestSessionEnd : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        QVERIFY2(testpg::available(), "the server's row needs the test server (ctest starts it)");
    }

    void theContactManagerClosesWithTheSession_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::newRow("file") << false;
        QTest::newRow("server") << true;
    }
    void theContactManagerClosesWithTheSession()
    {
        QFETCH(bool, onServer);
        const QString name = onServer ? testpg::newDatabase() : dir.filePath(QStringLiteral("session.cmdb"));
        Store::create(name, DemoOptions{200, 2}, true);
        const std::vector<ContactDates> pristine = readContacts(name);
        Desktop desk;
        QVERIFY2(desk.start(name), qPrintable(desk.lastError));
        const QString held = pristine.back().id;
        QVERIFY(desk.host().ctl({QStringLiteral("lock"), held}));
        const qint64 host = desk.host().pid();

        // At its 150th call the program's session ends; it goes on with its
        // walk once the contact manager has ended (gone, or a zombie this test
        // has not reaped yet), or 10 seconds have passed.
        const QString end =
            QStringLiteral("sh -c \"kill -KILL %1; i=0; while grep -qv ') Z ' /proc/%2/stat 2>/dev/null && "
                           "[ $i -lt 500 ]; do sleep 0.02; i=$((i+1)); done\"")
                .arg(desk.busPid())
                .arg(host);
        const RecorderRun run =
            desk.record({QStringLiteral("--activity"), QStringLiteral("Call"), QStringLiteral("--result"),
                         QStringLiteral("0"), QStringLiteral("--at"), QStringLiteral("150"),
                         QStringLiteral("--run"), end})
                ->finish();

        // The contact manager closed by itself, as its user closes it.
        QCOMPARE(desk.host().waitForExit(), 0);
        // The program's next call met the closed channel: its report, no crash.
        QVERIFY2(run.normalExit && run.exitCode == 0 && !run.ended &&
                     run.reports(QStringLiteral("cmdOK_Click")) >= 1,
                 qPrintable(run.summary()));
        ExpectedRecord expected;
        expected.type = QStringLiteral("1");
        expected.sysField = QStringLiteral("42");
        expected.regarding = "";
        expected.manager = userAt(name, 1);
        expected.dateText = run.moment.value(0);
        expected.picked = QDate::fromString(run.moment.value(1), Qt::ISODate);
        const Audit a = audit(name, pristine, expected, run.reached);
        QVERIFY2(a.clean(), qPrintable(a.problems.join(QLatin1String("; "))));
        QVERIFY(a.records >= 1);

        // What it held went with it.
        auto store = Store::open(name, Store::Mode::ReadOnly);
        QVERIFY(store->locksElsewhere().empty());
        QVERIFY(!store->holderOf(held));
        store.reset(); // this reader's own session
        if (onServer)
            QCOMPARE(leftOnServer(name), QString());
    }
};

QTEST_GUILESS_MAIN(TestSessionEnd)
#include "tst_sessionend.moc"
