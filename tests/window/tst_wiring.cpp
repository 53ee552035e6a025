// The real window's wiring: each menu item and F1 open their dialog (modal or
// not), the close box unloads the window, and the restart's timer ends the
// program on its second tick (else a hidden copy would keep the
// single-instance lock).
#include "windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QtTest>

using testing::WindowFixture;
using ui::Ctl;

class TestWiring : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void menusOpenTheirDialogs_data();
    void menusOpenTheirDialogs();
    void closeBoxUnloads();
    void restartTimerEndsTheProgram();
};

void TestWiring::cleanup()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog *>(w) && w->isVisible())
            w->close();
}

void TestWiring::menusOpenTheirDialogs_data()
{
    QTest::addColumn<QString>("how");    // a menu item's name, or "F1"
    QTest::addColumn<QString>("dialog"); // the dialog's name
    QTest::addColumn<bool>("modal");
    // clang-format off
    QTest::newRow("Options > Received calls") << "mnuReceived" << "frmSettings" << true;
    QTest::newRow("Options > Integrate") << "mnuIntegrate" << "frmIntegrate" << true;
    QTest::newRow("Help > About") << "mnuAbout" << "frmAbout" << false;
    QTest::newRow("F1") << "F1" << "frmAbout" << false;
    // clang-format on
}

void TestWiring::menusOpenTheirDialogs()
{
    QFETCH(QString, how);
    QFETCH(QString, dialog);
    QFETCH(bool, modal);
    WindowFixture f;
    f.load();
    f.w().show();
    f.w().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.w()));

    QString shownModal;
    if (modal)
        QTimer::singleShot(0, [&] {
            QWidget *box = QApplication::activeModalWidget();
            shownModal = box ? box->objectName() : QStringLiteral("<none>");
            if (box)
                box->close();
        });
    if (how == QLatin1String("F1")) {
        QTest::keyClick(&f.w(), Qt::Key_F1);
    } else {
        QAction *item = f.w().findChild<QAction *>(how);
        QVERIFY(item);
        item->trigger();
    }

    if (modal) {
        // The menu handler returned only once the modal dialog had closed.
        QCOMPARE(shownModal, dialog);
    } else {
        auto *about = f.w().findChild<QDialog *>(dialog);
        QVERIFY(about && about->isVisible());
        QVERIFY(!about->isModal());
        QVERIFY(!QApplication::activeModalWidget());
    }
    QVERIFY(f.fakes.messageBox.shown.empty());
    QCOMPARE(f.fakes.programEnd.ended, 0);
}

// The close box unloads: the connection objects are released and the database
// object closed, then the program ends.
void TestWiring::closeBoxUnloads()
{
    WindowFixture f;
    f.load();
    f.w().show();
    f.host.log->clear();
    f.w().close();
    QCOMPARE(f.host.log->lines(), QStringList{"db.Close()"});
    QVERIFY(!f.module.objActApp && !f.module.objContact && !f.module.objActDB);
    QCOMPARE(f.fakes.programEnd.ended, 1);
}

// The restart hides the window and starts Timer1; its ticks end the program
// on the second.
void TestWiring::restartTimerEndsTheProgram()
{
    WindowFixture f;
    f.load();
    f.w().show();
    f.module.blnRestartAct = automation::True16;
    std::int16_t Cancel = 0;
    f.form().Form_Unload(Cancel);
    QVERIFY(!f.w().isVisible());
    QCOMPARE(f.fakes.shell.calls.size(), std::size_t(1));
    QTRY_COMPARE_WITH_TIMEOUT(f.fakes.programEnd.ended, 1, 10000);
    QCOMPARE(f.form().intTicks, std::int16_t(2));
}

QTEST_MAIN(TestWiring)
#include "tst_wiring.moc"
