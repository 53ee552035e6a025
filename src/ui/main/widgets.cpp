#include "ui/main/widgets.h"

#include "automation/qt/convert.h"
#include "ui/fonts.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QFontInfo>
#include <QLineEdit>
#include <QResizeEvent>
#include <QStyle>

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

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

QString pickerTimeFormat(const QLocale &locale)
{
    // CLDR's flexible day period (zh_TW), which Qt would show as a letter
    // "B": the locale's morning and afternoon texts instead.
    QString format;
    bool inQuotes = false;
    for (const QChar c : locale.timeFormat(QLocale::ShortFormat)) {
        inQuotes = inQuotes != (c == u'\'');
        format += !inQuotes && c == u'B' ? QStringLiteral("AP") : QString(c);
    }
    // The unquoted runs of the hour and the minutes, and whether seconds are there.
    qsizetype hourEnd = -1, minutesStart = -1, minutesEnd = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'\'') {
            quoted = !quoted;
        } else if (!quoted && (c == u's')) {
            return format;
        } else if (!quoted && (c == u'h' || c == u'H')) {
            hourEnd = i + 1;
        } else if (!quoted && c == u'm') {
            if (minutesEnd != i)
                minutesStart = i;
            minutesEnd = i + 1;
        }
    }
    if (minutesEnd < 0)
        return format;
    // The seconds follow the minutes as the minutes follow the hour, where a
    // single mark parts them (":" or "."); after a colon otherwise.
    QString separator = QStringLiteral(":");
    if (hourEnd >= 0 && minutesStart - hourEnd == 1 && !format[hourEnd].isLetterOrNumber() &&
        !format[hourEnd].isSpace() && format[hourEnd] != u'\'')
        separator = format[hourEnd];
    return format.left(minutesEnd) + separator + QStringLiteral("ss") + format.mid(minutesEnd);
}

namespace {

// The part of a picker that shows its text: its line edit as the picker's
// style lays it out and polishes it (a style may leave wide step buttons, or
// pad the text more than Qt's own styles), less the text's margins and the
// two pixels each side by which a line edit insets its text.
int textRoom(QAbstractSpinBox *picker)
{
    picker->ensurePolished();
    // The picker places its line edit when it is resized (beside the step
    // buttons, or the calendar's arrow): as it will be when shown.
    QResizeEvent resize(picker->size(), picker->size());
    QCoreApplication::sendEvent(picker, &resize);
    auto *edit = picker->findChild<QLineEdit *>();
    if (!edit)
        return picker->width();
    const QMargins margins = edit->textMargins();
    return edit->contentsRect().width() - margins.left() - margins.right() - 4;
}

// Gives a picker the largest font, up to `font`, in which each text fits;
// false when they do not fit even at the smallest. With `widest` (pixels),
// the picker first grows to the right as far as the texts need at `font`, up
// to `widest`: for a style that leaves the text too little room.
bool fitPickerFont(QAbstractSpinBox *picker, const QFont &font, const QStringList &texts, int widest = 0)
{
    auto widestText = [&](const QFont &f) {
        int width = 0;
        for (const QString &text : texts)
            width = std::max(width, inkWidth(QFontMetrics(f), text));
        return width;
    };
    picker->setFont(font);
    int room = textRoom(picker);
    if (widest > picker->width() && widestText(font) > room) {
        picker->resize(std::min(widest, picker->width() + widestText(font) - room), picker->height());
        room = textRoom(picker);
    }
    const QFont fitting = fittingFont(font, texts, room);
    picker->setFont(fitting);
    return widestText(fitting) <= room;
}

} // namespace

void formatDatePicker(QDateEdit *picker, int widest)
{
    picker->setDisplayFormat(automation::shortDateFormat(picker->locale()));
    // Every month's narrowest and widest days.
    QStringList texts;
    for (int month = 1; month <= 12; ++month)
        for (int day : {1, 28})
            texts << picker->locale().toString(QDate(2000, month, day), picker->displayFormat());
    const QFont font = picker->font();
    if (!fitPickerFont(picker, font, texts))
        fitPickerFont(picker, font, texts, widest);
}

void formatTimePicker(QTimeEdit *picker, int widest)
{
    const QFont font = picker->font();
    auto texts = [picker] {
        QStringList out;
        for (const QTime &time : {QTime(0, 0, 0), QTime(10, 58, 58), QTime(12, 58, 58), QTime(23, 58, 58)})
            out << picker->locale().toString(time, picker->displayFormat());
        return out;
    };
    const QString format = pickerTimeFormat(picker->locale());
    picker->setDisplayFormat(format);
    if (fitPickerFont(picker, font, texts()))
        return;
    const bool dotted = format.contains(QLatin1String("h.mm")) || format.contains(QLatin1String("H.mm"));
    picker->setDisplayFormat(dotted ? QStringLiteral("HH.mm.ss") : QStringLiteral("HH:mm:ss"));
    if (fitPickerFont(picker, font, texts()) || fitPickerFont(picker, font, texts(), widest))
        return;
    // A style whose step buttons leave too little room even so: the time
    // shows whole without them; the arrow keys, Page Up and Down and the
    // wheel still step it.
    picker->setButtonSymbols(QAbstractSpinBox::NoButtons);
    fitPickerFont(picker, font, texts(), widest);
}

} // namespace ui::widgets
