// Access keys that act at once. Where two controls of one window claim the
// same Alt+letter, Qt only moves the focus between them, press after press;
// in this program's windows a push button wins: its access key presses it,
// whatever else (a menu title, a caption, another button further on in the
// window) claims the letter. The menus stay reachable with F10 and with Alt
// alone.
#pragma once

#include <QObject>

class QKeySequence;

class QWidget;

namespace ui {

class AccessKeys : public QObject {
    Q_OBJECT
public:
    // Watches the window and every control it holds now; call again after
    // controls are added.
    explicit AccessKeys(QWidget *window);
    void watchControls();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool pressButton(const QKeySequence &key);
    // F10 and Alt alone: the menu bar's first menu.
    bool openMenuBar();

    QWidget *window_;
    bool altAlone_ = false;
};

} // namespace ui
