// The main window's controls as its procedures reach them (MainWindowControls):
// captions, visibility, lists, pickers, focus, the pointer, the timer, the
// count of a long walk, and the window's own fate.
#include "ui/main/mainwindowwidget.h"

#include "automation/error.h"
#include "ui/accessible.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTimer>

namespace ui {

// The window, a menu's action and the widget's own type are tried in turn; a control of any other
// kind raises 438. The window and the menus return early, so only widgets reach the renaming at
// the end.
void MainWindowWidget::setCaption(Ctl c, const QString &caption)
{
    if (c == Ctl::frmMain)
        return setWindowTitle(caption);
    if (QAction *a = menuAction(c))
        return a->setText(caption);
    QWidget *w = control(c);
    if (auto *l = qobject_cast<QLabel *>(w))
        l->setText(caption);
    else if (auto *b = qobject_cast<QAbstractButton *>(w))
        b->setText(caption);
    else if (auto *g = qobject_cast<QGroupBox *>(w))
        g->setTitle(caption);
    else
        automation::raise(438, u"Object doesn't support this property or method");
    // The controls this caption names are read by that name.
    for (const auto &[caption_, named] : captionOf_)
        if (caption_ == c)
            nameAfter(control(named), caption);
}

QString MainWindowWidget::caption(Ctl c) const
{
    if (c == Ctl::frmMain)
        return windowTitle();
    if (QAction *a = menuAction(c))
        return a->text();
    QWidget *w = control(c);
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    if (auto *g = qobject_cast<QGroupBox *>(w))
        return g->title();
    return QString();
}

void MainWindowWidget::setVisible(Ctl c, bool visible)
{
    if (QAction *a = menuAction(c))
        return a->setVisible(visible);
    if (c == Ctl::frmMain)
        return QMainWindow::setVisible(visible);
    control(c)->setVisible(visible);
}

bool MainWindowWidget::isVisible(Ctl c) const
{
    if (QAction *a = menuAction(c))
        return a->isVisible();
    const QWidget *w = control(c);
    // isHidden tells only whether the control itself was hidden, so a control reads as visible
    // even while the window is not on the screen yet. QWidget's own isVisible would be false then.
    return w && !w->isHidden();
}

void MainWindowWidget::setHeight(Ctl c, int twips)
{
    auto it = places_.find(c);
    if (it == places_.end())
        automation::raise(438, u"Object doesn't support this property or method");
    it->second.height = twips;
    applyGeometry(c);
}

int MainWindowWidget::height(Ctl c) const
{
    auto it = places_.find(c);
    // Gives the stored twips, not the widget's pixels, so rounding loses nothing: px(100) is 215 /
    // 30 = 7 pixels, which would come back as 105 twips.
    return it == places_.end() ? 0 : it->second.height;
}

void MainWindowWidget::setDefault(Ctl c, bool isDefault)
{
    if (auto *b = qobject_cast<QPushButton *>(control(c)))
        b->setDefault(isDefault);
}

bool MainWindowWidget::isDefault(Ctl c) const
{
    auto *b = qobject_cast<QPushButton *>(control(c));
    return b && b->isDefault();
}

std::int16_t MainWindowWidget::value(Ctl c) const
{
    auto *b = qobject_cast<QRadioButton *>(control(c));
    return b && b->isChecked() ? automation::True16 : automation::False16;
}

void MainWindowWidget::choose(Ctl c)
{
    if (auto *b = qobject_cast<QRadioButton *>(control(c)))
        b->setChecked(true); // the other options of its frame are un-chosen
}

QString MainWindowWidget::text(Ctl c) const
{
    QWidget *w = control(c);
    if (auto *t = qobject_cast<QPlainTextEdit *>(w))
        return t->toPlainText();
    if (auto *t = qobject_cast<QLineEdit *>(w))
        return t->text();
    if (auto *box = qobject_cast<QComboBox *>(w))
        return box->currentIndex() < 0 ? QString() : box->currentText();
    return caption(c);
}

void MainWindowWidget::setText(Ctl c, const QString &text)
{
    QWidget *w = control(c);
    if (auto *t = qobject_cast<QPlainTextEdit *>(w))
        t->setPlainText(text);
    else if (auto *t = qobject_cast<QLineEdit *>(w))
        t->setText(text);
    else if (qobject_cast<QComboBox *>(w))
        selectText(c, text);
    else
        setCaption(c, text);
}

void MainWindowWidget::addItem(Ctl c, const QString &item)
{
    // A combo box makes the first item added to an empty list current by itself. The count of 1
    // catches just that moment, so later items leave a selection in place.
    list(c)->addItem(item);
    // A list shows no selection until one is made.
    if (list(c)->count() == 1)
        list(c)->setCurrentIndex(-1);
}

void MainWindowWidget::selectText(Ctl c, const QString &item)
{
    QComboBox *box = list(c);
    // The match is exact, case included. A text that is not in the list leaves the selection as it
    // was, without an error and without a click.
    const int index = box->findText(item, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        selectIndex(c, index);
}

void MainWindowWidget::selectIndex(Ctl c, int index)
{
    QComboBox *box = list(c);
    // -1 is refused too, so a selection cannot be taken back through here; an empty list refuses
    // every index.
    if (index < 0 || index >= box->count())
        automation::raise(380, u"Invalid property value");
    box->setCurrentIndex(index);
    // Called directly, after the index is set, so that the procedure finds the new selection; it
    // runs even if that item was already selected. selectText and setText come through here and so
    // run it as well.
    if (c == Ctl::lstActivities)
        form_->lstActivities_Click();
}

int MainWindowWidget::listIndex(Ctl c) const
{
    return list(c)->currentIndex();
}

int MainWindowWidget::listCount(Ctl c) const
{
    return list(c)->count();
}

QString MainWindowWidget::listItem(Ctl c, int index) const
{
    return list(c)->itemText(index);
}

QDate MainWindowWidget::pickerDate() const
{
    return static_cast<QDateEdit *>(widgets_.at(Ctl::DTPicker1))->date();
}

void MainWindowWidget::setPickerDate(const QDate &date)
{
    static_cast<QDateEdit *>(widgets_.at(Ctl::DTPicker1))->setDate(date);
}

QTime MainWindowWidget::pickerTime() const
{
    return static_cast<QTimeEdit *>(widgets_.at(Ctl::DTPicker2))->time();
}

void MainWindowWidget::setPickerTime(const QTime &time)
{
    static_cast<QTimeEdit *>(widgets_.at(Ctl::DTPicker2))->setTime(time);
}

// The focus is noted first, because a control loses it when disabled. Each start needs its
// walkEnded before the next: a second start would record the locked state as the one to go back
// to.
void MainWindowWidget::walkStarted(int total)
{
    // Nothing of the window acts but Stop: the controls of its design (the
    // frames with what they hold), the menus and their keys are disabled.
    focusBeforeWalk_ = QApplication::focusWidget();
    lockedDuringWalk_.clear();
    auto lock = [this](QObject *o, bool enabled) { lockedDuringWalk_.emplace_back(o, enabled); };
    for (auto [c, w] : widgets_)
        if (c != Ctl::cmdStop && w->parentWidget() == client_) {
            // Only direct children of client_ are switched, since Qt disables what a frame holds
            // along with it. The state has to be recorded before the change.
            lock(w, w->isEnabled());
            w->setEnabled(false);
        }
    for (auto [c, a] : menus_) {
        lock(a, a->isEnabled());
        a->setEnabled(false);
    }
    lock(menuBar(), menuBar()->isEnabled());
    menuBar()->setEnabled(false);

    walkPanel_->start(total);
    QWidget *cancel = widgets_.at(Ctl::cmdCancel);
    QWidget *stop = widgets_.at(Ctl::cmdStop);
    cancel->hide();
    stop->show();
    // The window shows the hourglass; Stop, which the user may click, the arrow.
    stop->setCursor(Qt::ArrowCursor);
    stop->setFocus(Qt::OtherFocusReason);
}

void MainWindowWidget::walkProgress(int done, int total, qint64 msLeft)
{
    walkPanel_->show(done, total, msLeft);
}

void MainWindowWidget::walkEnded()
{
    walkPanel_->end();
    QWidget *stop = widgets_.at(Ctl::cmdStop);
    stop->unsetCursor();
    stop->hide();
    widgets_.at(Ctl::cmdCancel)->show();
    // Each object gets back its recorded state, so what was disabled before the walk stays
    // disabled. An object deleted meanwhile is a null QPointer, fails both casts and is passed
    // over.
    for (auto &[o, enabled] : lockedDuringWalk_) {
        if (auto *w = qobject_cast<QWidget *>(o.data()))
            w->setEnabled(enabled);
        else if (auto *a = qobject_cast<QAction *>(o.data()))
            a->setEnabled(enabled);
    }
    lockedDuringWalk_.clear();
    // Tested only after Cancel is shown and the states are back: if Cancel had the focus before
    // the walk, it would otherwise count as hidden and not get it again.
    if (focusBeforeWalk_ && focusBeforeWalk_->isEnabled() && focusBeforeWalk_->isVisible())
        focusBeforeWalk_->setFocus(Qt::OtherFocusReason);
    focusBeforeWalk_ = nullptr;
}

void MainWindowWidget::setFocus(Ctl c)
{
    QWidget *w = control(c);
    // Menus have no widget and are refused like hidden or disabled controls, so a control locked
    // by walkStarted raises 5 during a walk.
    if (!w || w->isHidden() || !w->isEnabled())
        automation::raise(5, u"Invalid procedure call or argument");
    w->setFocus(Qt::OtherFocusReason);
}

void MainWindowWidget::setMousePointer(platform::MousePointer pointer)
{
    // The window's own pointer, over the window and every control in it; a
    // message box or dialog keeps its arrow, since the user must click there.
    // Controls with a pointer of their own (the link's hand, the text boxes'
    // I-beam) show the hourglass too, and get theirs back afterwards.
    if (pointer == platform::MousePointer::Hourglass && !hourglass_) {
        // A second Hourglass does nothing, or it would save the wait cursors as the controls' own.
        // Calls are not counted, so one Default ends it.
        hourglass_ = true;
        // WA_SetCursor marks a widget with a cursor of its own; the others take the window's. The
        // window() test leaves out dialogs that are children of this window.
        for (QWidget *w : findChildren<QWidget *>())
            if (w->window() == this && w->testAttribute(Qt::WA_SetCursor)) {
                ownCursors_.emplace_back(w, w->cursor());
                w->setCursor(Qt::WaitCursor);
            }
        setCursor(Qt::WaitCursor);
    } else if (pointer == platform::MousePointer::Default && hourglass_) {
        hourglass_ = false;
        unsetCursor();
        for (auto &[w, cursor] : ownCursors_)
            if (w)
                w->setCursor(cursor);
        ownCursors_.clear();
    }
}

void MainWindowWidget::setTimerInterval(int milliseconds)
{
    // Zero has to stop the timer, since QTimer takes an interval of 0 as firing on every pass of
    // the event loop. A positive interval starts the count afresh.
    if (milliseconds <= 0)
        timer1_->stop();
    else
        timer1_->start(milliseconds);
}

void MainWindowWidget::hideWindow()
{
    hide();
}

void MainWindowWidget::closeWindow()
{
    // Set before close(), which delivers the close event before it returns, so closeEvent already
    // finds it set.
    closing_ = true;
    close();
}

} // namespace ui
