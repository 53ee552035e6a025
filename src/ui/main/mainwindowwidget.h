// The main window as Qt widgets: the designed layout (positions in twips, 15
// twips to a device-independent pixel), captions, keyboard order, access keys
// and menus. It forwards every event to the frmMain procedures through
// Module1::runEvent and lets them reach its controls as MainWindowControls.
//
// Every control's objectName is its name in the window's design ("cmdOK",
// "lstActivities", "Frame2", "Line1", ...); the indexed sets are named
// "optResult0" to "optResult3" and "lblResult0" to "lblResult3"; the menus are
// QMenu "mnuOptions" and "mnuHelp" with the actions "mnuReceived",
// "mnuIntegrate" and "mnuAbout"; the window itself is "frmMain".
#pragma once

#include "ui/main/controls.h"
#include "ui/main/frmMain.h"
#include "ui/main/walkpanel.h"

#include <QCursor>
#include <QMainWindow>
#include <QPointer>

#include <map>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QComboBox;
class QMenu;
class QPushButton;
class QTimer;

namespace app {
class Module1;
}

namespace ui {

class MainWindowWidget : public QMainWindow, public MainWindowControls {
    Q_OBJECT
public:
    // Builds the window and its frmMain (which creates the event control: a
    // failure there reaches the caller). Nothing is loaded yet.
    explicit MainWindowWidget(app::Module1 &module, QWidget *parent = nullptr);
    ~MainWindowWidget() override;

    frmMain &form() { return *form_; }

    // Twips to device-independent pixels, rounded: 15 twips make a pixel at 96 dpi.
    static int px(int twips) { return (twips * 2 + 15) / 30; }
    // The designed size of the client area below the menu bar, in pixels.
    static QSize clientSize();

    // A control's widget (nullptr for the menus) and a menu's action.
    QWidget *control(Ctl c) const;
    QAction *menuAction(Ctl c) const;
    // The keyboard order's stops, first to last.
    std::vector<QWidget *> tabStops() const;

    // Puts the window in the centre of its screen.
    void centre();

    // --- MainWindowControls ----------------------------------------------------
    void setCaption(Ctl c, const QString &caption) override;
    QString caption(Ctl c) const override;
    void setVisible(Ctl c, bool visible) override;
    bool isVisible(Ctl c) const override;
    void setHeight(Ctl c, int twips) override;
    int height(Ctl c) const override;
    void setDefault(Ctl c, bool isDefault) override;
    bool isDefault(Ctl c) const override;
    std::int16_t value(Ctl c) const override;
    void choose(Ctl c) override;
    QString text(Ctl c) const override;
    void setText(Ctl c, const QString &text) override;
    void addItem(Ctl list, const QString &item) override;
    void selectText(Ctl list, const QString &item) override;
    void selectIndex(Ctl list, int index) override;
    int listIndex(Ctl list) const override;
    int listCount(Ctl list) const override;
    QString listItem(Ctl list, int index) const override;
    QDate pickerDate() const override;
    void setPickerDate(const QDate &date) override;
    QTime pickerTime() const override;
    void setPickerTime(const QTime &time) override;
    void walkStarted(int total) override;
    void walkProgress(int done, int total, qint64 msLeft) override;
    void walkEnded() override;
    void setFocus(Ctl c) override;
    void setMousePointer(platform::MousePointer pointer) override;
    void setTimerInterval(int milliseconds) override;
    void hideWindow() override;
    void closeWindow() override;
    QWidget *widget() override { return this; }

    using QMainWindow::height;
    using QMainWindow::isVisible;
    using QMainWindow::setFocus;
    using QMainWindow::setVisible;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Place {
        int left, top, width, height; // twips, in the container's client area
    };
    template <typename W> W *place(W *w, Ctl c, const char *name, Place p);
    void buildControls();
    void buildMenus();
    void connectEvents();
    void applyGeometry(Ctl c);
    // Presses the default button when it can take the press.
    bool pressDefault();
    QComboBox *list(Ctl c) const;
    void runEvent(const std::function<void()> &handler);

    app::Module1 &module_;
    QWidget *client_ = nullptr;
    std::map<Ctl, QWidget *> widgets_;
    std::map<Ctl, Place> places_;
    std::map<Ctl, QAction *> menus_;
    // Each caption, and the control a screen reader reads by it.
    std::vector<std::pair<Ctl, Ctl>> captionOf_;
    QMenu *mnuOptions_ = nullptr;
    QMenu *mnuHelp_ = nullptr;
    QTimer *timer1_ = nullptr;
    bool hourglass_ = false;
    std::vector<std::pair<QPointer<QWidget>, QCursor>> ownCursors_;
    bool closing_ = false;
    std::unique_ptr<WalkPanel> walkPanel_;
    // While a walk runs: what was enabled before it, and where the focus was.
    std::vector<std::pair<QPointer<QObject>, bool>> lockedDuringWalk_;
    QPointer<QWidget> focusBeforeWalk_;
    std::unique_ptr<frmMain> form_;
};

// Step 6750 of Main: creates the main window, runs its load, then shows it
// modeless in the centre of the screen. The window deletes itself when it
// closes. A failure before the load (the event control cannot be created)
// reaches the caller.
void showMainForm(app::Module1 &module);

} // namespace ui
