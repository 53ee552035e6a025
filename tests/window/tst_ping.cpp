// The main window answers the window manager's ping (_NET_WM_PING) in the
// middle of a long walk, over a real X server (ctest runs this test under
// xvfb-run), as a desktop's window manager sends it.
#include "windowfixture.h"
#include "wmping.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

class TestPing : public QObject {
    Q_OBJECT
private slots:
    void answeredInTheMiddleOfAWalk();
};

void TestPing::answeredInTheMiddleOfAWalk()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (run under xvfb-run)");
    testing::WmPing windowManager;
    QVERIFY(windowManager.connected());

    testing::WindowFixture f;
    const int contacts = 400;
    f.setContacts(contacts);
    f.load();
    f.w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.w()));
    f.find<QRadioButton>("optAll")->click();
    const auto window = std::uint32_t(f.w().winId());

    // The ping reaches the window while the walk stands on its 150th contact,
    // waiting for the answer. A window that does not answer fails (after a
    // generous bound; how fast it answers is the benchmark's to measure).
    double answeredMs = -1;
    int walkedThen = 0;
    f.host.contact->handles(u"MoveNext", [&](std::vector<automation::Variant> &) {
        if (++f.position == 150) {
            answeredMs = windowManager.ping(window, 20000);
            walkedThen = f.position;
        }
        return automation::Variant();
    });

    f.find<QPushButton>("cmdOK")->click();

    QVERIFY(answeredMs >= 0);
    QCOMPARE(walkedThen, 150);
    QCOMPARE(f.historyRecords, contacts);
    qInfo("the window answered the ping in %.1f ms", answeredMs);
}

QTEST_MAIN(TestPing)
#include "tst_ping.moc"
