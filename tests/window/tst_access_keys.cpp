// Every access key of every window, as one table: the key, and what it does
// in that window. A push button wins where a menu title or a caption claims
// its letter too (Alt+O: OK, not the Options menu), and does so at the first
// press; the menu bar stays reachable with F10 and with Alt alone.
#include "windowfixture.h"

#include "ui/dialogs/frmAbout.h"
#include "ui/dialogs/frmIntegrate.h"
#include "ui/dialogs/frmSettings.h"

#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using testing::WindowFixture;

namespace {

// Shown and active (a dialog over the main window too: QWindow counts a
// dialog as active while its parent is, so the test waits for QApplication).
bool showActive(QWidget *w)
{
    w->show();
    w->activateWindow();
    return QTest::qWaitFor([w] { return QApplication::activeWindow() == w; });
}

// The load stops at step 1100 (the contact manager is not running): the
// window keeps its designed captions, with their access keys.
void loadHalfway(WindowFixture &f)
{
    f.host.actEvent->returnsId(1, automation::Variant::int32(0));
    f.host.actEvent->returnsId(3, automation::Variant::boolean(false));
    f.load();
}

} // namespace

class TestAccessKeys : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void keys_data();
    void keys();
};

void TestAccessKeys::cleanup()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits("QMenu"))
            w->hide();
}

void TestAccessKeys::keys_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QKeyCombination>("key");
    // press:<button>, focus:<control>, menu:<menu> open, bar:<menu> taken to
    // the keyboard (highlighted or open), show:<window>
    QTest::addColumn<QString>("effect");
    const auto alt = [](Qt::Key k) { return QKeyCombination(Qt::AltModifier, k); };

    // clang-format off
    QTest::newRow("main: Alt+O presses OK, not the Options menu") << "frmMain" << alt(Qt::Key_O) << "press:cmdOK";
    QTest::newRow("main: Alt+C presses Cancel") << "frmMain" << alt(Qt::Key_C) << "press:cmdCancel";
    QTest::newRow("main: Alt+V activity type") << "frmMain" << alt(Qt::Key_V) << "focus:lstActivities";
    QTest::newRow("main: Alt+D date") << "frmMain" << alt(Qt::Key_D) << "focus:DTPicker1";
    QTest::newRow("main: Alt+T time") << "frmMain" << alt(Qt::Key_T) << "focus:DTPicker2";
    QTest::newRow("main: Alt+H Help menu") << "frmMain" << alt(Qt::Key_H) << "menu:mnuHelp";
    QTest::newRow("main: F10 the menu bar") << "frmMain" << QKeyCombination(Qt::Key_F10) << "menu:mnuOptions";
    QTest::newRow("main: Alt alone the menu bar") << "frmMain" << QKeyCombination(Qt::Key_Alt) << "bar:mnuOptions";
    QTest::newRow("main: F1 About") << "frmMain" << QKeyCombination(Qt::Key_F1) << "show:frmAbout";

    // Half-loaded, the designed captions keep their access keys.
    QTest::newRow("half-loaded: Alt+C presses Cancel, not Current Contact")
        << "frmMain half-loaded" << alt(Qt::Key_C) << "press:cmdCancel";
    QTest::newRow("half-loaded: Alt+O presses OK") << "frmMain half-loaded" << alt(Qt::Key_O) << "press:cmdOK";
    QTest::newRow("half-loaded: Alt+L current lookup")
        << "frmMain half-loaded" << alt(Qt::Key_L) << "focus:optLookup";
    QTest::newRow("half-loaded: Alt+A all contacts") << "frmMain half-loaded" << alt(Qt::Key_A) << "focus:optAll";
    QTest::newRow("half-loaded: Alt+R regarding")
        << "frmMain half-loaded" << alt(Qt::Key_R) << "focus:txtRegarding";

    QTest::newRow("settings: Alt+O") << "frmSettings" << alt(Qt::Key_O) << "press:cmdOK";
    QTest::newRow("settings: Alt+C") << "frmSettings" << alt(Qt::Key_C) << "press:cmdCancel";
    QTest::newRow("integrate: Alt+C presses Close, the first of Close and Cancel")
        << "frmIntegrate" << alt(Qt::Key_C) << "press:cmdOK";
    QTest::newRow("about: Alt+O") << "frmAbout" << alt(Qt::Key_O) << "press:cmdOK";
    // clang-format on
}

void TestAccessKeys::keys()
{
    QFETCH(QString, window);
    QFETCH(QKeyCombination, key);
    QFETCH(QString, effect);
    WindowFixture f;
    if (window == QLatin1String("frmMain half-loaded"))
        loadHalfway(f);
    else
        f.load();

    std::unique_ptr<QWidget> dialog;
    QWidget *target = &f.w();
    if (window == QLatin1String("frmSettings")) {
        auto *d = new ui::frmSettings(f.module, &f.w());
        d->Form_Load();
        dialog.reset(d);
    } else if (window == QLatin1String("frmIntegrate")) {
        auto *d = new ui::frmIntegrate(f.module, &f.w());
        d->Form_Load();
        dialog.reset(d);
    } else if (window == QLatin1String("frmAbout")) {
        auto *d = new ui::frmAbout(f.module, &f.w());
        d->setAttribute(Qt::WA_DeleteOnClose, false);
        d->Form_Load();
        dialog.reset(d);
    }
    QVERIFY(showActive(&f.w()));
    if (dialog) {
        target = dialog.get();
        QVERIFY(showActive(target));
    }
    // The focus where a key could be taken for typing.
    if (!dialog)
        f.find("txtRegarding")->setFocus();

    const QString what = effect.section(QLatin1Char(':'), 0, 0);
    const QString name = effect.section(QLatin1Char(':'), 1);
    std::unique_ptr<QSignalSpy> pressed;
    QPushButton *button = nullptr;
    if (what == QLatin1String("press")) {
        button = target->findChild<QPushButton *>(name);
        QVERIFY(button);
        pressed = std::make_unique<QSignalSpy>(button, &QPushButton::clicked);
    }

    QWidget *receiver = QApplication::focusWidget() ? QApplication::focusWidget() : target;
    if (key.key() == Qt::Key_Alt) {
        QTest::keyPress(receiver, Qt::Key_Alt);
        QTest::keyRelease(receiver, Qt::Key_Alt);
    } else {
        QTest::keyClick(receiver, key.key(), key.keyboardModifiers());
    }

    if (what == QLatin1String("press")) {
        // At the first press, and exactly once: an access key holds the
        // button down for a moment, and once it is up nothing more is pending.
        QTRY_COMPARE(pressed->count(), 1);
        QTRY_VERIFY(!button->isDown());
        QCoreApplication::processEvents();
        QCOMPARE(pressed->count(), 1);
    } else if (what == QLatin1String("focus")) {
        QTRY_VERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), name);
    } else if (what == QLatin1String("menu")) {
        auto *menu = f.w().findChild<QMenu *>(name);
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(f.w().menuBar()->activeAction(), menu->menuAction());
    } else if (what == QLatin1String("bar")) {
        auto *menu = f.w().findChild<QMenu *>(name);
        QVERIFY(menu);
        QTRY_COMPARE(f.w().menuBar()->activeAction(), menu->menuAction());
    } else if (what == QLatin1String("show")) {
        QTRY_VERIFY(f.w().findChild<QWidget *>(name) && f.w().findChild<QWidget *>(name)->isVisible());
        f.w().findChild<QWidget *>(name)->close();
    }
}

QTEST_MAIN(TestAccessKeys)
#include "tst_access_keys.moc"
