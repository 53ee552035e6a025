#include "ui/accesskeys.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcutEvent>
#include <QStyle>

namespace ui {

AccessKeys::AccessKeys(QWidget *window) : QObject(window), window_(window)
{
    watchControls();
}

void AccessKeys::watchControls()
{
    // Whoever claims an access key receives its shortcut events (buttons,
    // captions with a buddy, frames, the menu bar), and whoever has the focus
    // receives F10 and Alt.
    window_->installEventFilter(this);
    for (QWidget *control : window_->findChildren<QWidget *>())
        if (control->window() == window_)
            control->installEventFilter(this);
}

bool AccessKeys::pressButton(const QKeySequence &key)
{
    // The first button of the window, in the order the window made them.
    for (QPushButton *button : window_->findChildren<QPushButton *>()) {
        if (button->window() != window_ || !button->isVisibleTo(window_) || !button->isEnabled())
            continue;
        if (QKeySequence::mnemonic(button->text()) == key) {
            button->animateClick();
            return true;
        }
    }
    return false;
}

bool AccessKeys::openMenuBar()
{
    auto *bar = window_->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly);
    if (!bar || !bar->isVisible())
        return false;
    for (QAction *menu : bar->actions())
        if (menu->isVisible() && menu->isEnabled()) {
            bar->setActiveAction(menu);
            return true;
        }
    return false;
}

bool AccessKeys::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Shortcut: {
        altAlone_ = false;
        const auto *shortcut = static_cast<QShortcutEvent *>(event);
        return shortcut->isAmbiguous() && pressButton(shortcut->key());
    }
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        // Every key comes here first as a shortcut override, even one that
        // goes on to act as a shortcut.
        const auto *key = static_cast<QKeyEvent *>(event);
        altAlone_ = key->key() == Qt::Key_Alt && (key->modifiers() & ~Qt::AltModifier) == 0;
        if (event->type() == QEvent::KeyPress && key->key() == Qt::Key_F10 &&
            key->modifiers() == Qt::NoModifier)
            return openMenuBar();
        break;
    }
    case QEvent::KeyRelease: {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Alt pressed and released with nothing between, where the style does
        // not take the menu bar to the keyboard itself.
        if (key->key() == Qt::Key_Alt && altAlone_ &&
            !window_->style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation, nullptr, window_)) {
            altAlone_ = false;
            return openMenuBar();
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::FocusOut:
        altAlone_ = false;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ui
