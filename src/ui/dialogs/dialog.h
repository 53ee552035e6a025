// What the program's three dialogs share: the module they work for, a fixed
// client size given in twips, "Unload Me", and the keyboard and close-box
// behaviour of a dialog window. Every event of a dialog runs through
// Module1::runEvent, so a failure that nothing catches gets the standard
// report and ends the program.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QRect>

#include <functional>

class QAbstractButton;
class QPushButton;

namespace app {
class Module1;
}

namespace ui {

class AccessKeys;

// Layout units: 15 twips make one pixel at 96 dots per inch (one
// device-independent pixel).
int twipsToPixels(int twips);
QRect twipsRect(int left, int top, int width, int height);

// A control of a dialog, named as in the dialog's design and placed in pixels.
template <typename W> W *placed(W *control, const char *name, const QRect &geometry)
{
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(geometry);
    return control;
}

// A push button that Enter presses only while it has the focus.
QPushButton *makeButton(QWidget *parent, const char *name, const QRect &geometry);

class DialogBase : public QDialog {
    Q_OBJECT
public:
    // `widthTwips` x `heightTwips` is the client area; the window has a fixed
    // border, a close box and no minimise or maximise button, and is centred
    // on the screen.
    DialogBase(app::Module1 &module, QWidget *parent, int widthTwips, int heightTwips);

    // Unload Me: runs the dialog's Form_Unload, then closes it. A second
    // unload does nothing.
    void Unload();
    bool isLoaded() const { return loaded_; }

    app::Module1 &module() { return m_; }

protected:
    // The dialog's own unload handling, if it has any.
    virtual void formUnload() {}
    // The button that Esc presses; the close box does the same.
    virtual void cancelButtonClick() = 0;

    // Runs `handler` as an event of this dialog when `button` is clicked.
    void onClick(QAbstractButton *button, std::function<void()> handler);

    // Esc and the close box.
    void reject() override;
    // Access keys act at once (see AccessKeys), once the dialog's controls exist.
    void showEvent(QShowEvent *event) override;
    // Enter presses the button that has the focus, else the default button
    // (if the dialog has one); no other button is pressed by Enter.
    void keyPressEvent(QKeyEvent *event) override;

    app::Module1 &m_;

private:
    bool loaded_ = true;
    AccessKeys *accessKeys_ = nullptr;
};

// A label that reports a click (left button pressed and released over it).
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace ui
