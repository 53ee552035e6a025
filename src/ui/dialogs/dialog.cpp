/*
 * Converts the layout's twips to pixels, and gives dialogs their window, button events and closing
 * path. Button clicks, Esc and the close box go through the module's runEvent; the last two reach
 * cancelButtonClick, and a dialog closes when its handler calls Unload.
 */
#include "ui/dialogs/dialog.h"

#include "app/Module1.h"
#include "ui/accesskeys.h"
#include "ui/fonts.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

#include <cmath>

namespace ui {

int twipsToPixels(int twips)
{
    // Rounds to the nearest pixel: 1075 twips are 71.67, so 72.
    return static_cast<int>(std::lround(twips / 15.0));
}

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

QPushButton *makeButton(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *button = placed(new QPushButton(parent), name, geometry);
    // Qt makes a dialog's push buttons auto-default, which would let Enter press one without
    // focus.
    button->setAutoDefault(false);
    return button;
}

DialogBase::DialogBase(app::Module1 &module, QWidget *parent, int widthTwips, int heightTwips)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_(module)
{
    setFont(defaultFont());
    setFixedSize(twipsToPixels(widthTwips), twipsToPixels(heightTwips));
    QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void DialogBase::Unload()
{
    if (!loaded_)
        return;
    // Cleared before formUnload, so an Unload called from within it returns at once.
    loaded_ = false;
    formUnload();
    // Closes through done because reject is overridden here and would run the cancel handler
    // again.
    QDialog::done(QDialog::Rejected);
}

void DialogBase::onClick(QAbstractButton *button, std::function<void()> handler)
{
    connect(button, &QAbstractButton::clicked, this,
            [this, handler = std::move(handler)] { m_.runEvent(handler); });
}

void DialogBase::reject()
{
    m_.runEvent([this] { cancelButtonClick(); });
}

void DialogBase::showEvent(QShowEvent *event)
{
    // The AccessKeys object is made at the first show, when the derived constructor has built its
    // controls; later shows only have it watch them again.
    if (!accessKeys_)
        accessKeys_ = new AccessKeys(this);
    else
        accessKeys_->watchControls();
    QDialog::showEvent(event);
}

void DialogBase::keyPressEvent(QKeyEvent *event)
{
    // Enter on the numeric keypad arrives with KeypadModifier.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            if (auto *focused = qobject_cast<QPushButton *>(focusWidget()); focused && focused->isEnabled()) {
                focused->click();
                return;
            }
            for (QPushButton *button : findChildren<QPushButton *>()) {
                if (button->isDefault() && button->isVisible() && button->isEnabled()) {
                    button->click();
                    return;
                }
            }
            // Not passed on to QDialog, whose own Enter handling could press a button.
            event->ignore();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // Qt sends the release to the label that took the press, even when the pointer has left it,
    // hence the position test.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace ui
