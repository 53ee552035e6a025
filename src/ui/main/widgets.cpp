#include "ui/main/widgets.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>

namespace ui::widgets {

void ClickLabel::mousePressEvent(QMouseEvent *event)
{
    if (onClick && event->button() == Qt::LeftButton)
        event->accept();
    else
        QLabel::mousePressEvent(event);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (onClick && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        onClick();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

bool FrameBox::event(QEvent *event)
{
    if (event->type() == QEvent::Shortcut && accessTarget) {
        accessTarget->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    return QGroupBox::event(event);
}

LineControl::LineControl(QColor colour, QWidget *parent) : QWidget(parent), colour_(colour)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LineControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), colour_);
}

void OptionButton::focusInEvent(QFocusEvent *event)
{
    const bool tabbed = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    if (tabbed && !isChecked())
        for (auto *sibling : parentWidget()->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly))
            if (sibling->isChecked() && sibling->isVisible() && sibling->isEnabled()) {
                sibling->setFocus(event->reason());
                return;
            }
    QRadioButton::focusInEvent(event);
}

} // namespace ui::widgets
