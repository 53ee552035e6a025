#include "ui/main/widgets.h"

#include "automation/qt/convert.h"
#include "ui/fonts.h"

#include <QFocusEvent>
#include <QStyle>
#include <QStyleOptionSpinBox>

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

// The part of a picker that shows its text, less the two pixels each side by
// which a line edit insets its text.
int textRoom(QAbstractSpinBox *picker, bool withArrow)
{
    QStyleOptionSpinBox option;
    option.initFrom(picker);
    option.frame = true;
    option.subControls = withArrow
                             ? QStyle::SC_SpinBoxEditField | QStyle::SC_ComboBoxArrow
                             : QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    return picker->style()
               ->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, picker)
               .width() -
           4;
}

// Gives a picker the largest font, up to `font`, in which each text fits;
// false when they do not fit even at the smallest.
bool fitPickerFont(QAbstractSpinBox *picker, const QFont &font, const QStringList &texts, bool withArrow)
{
    const int room = textRoom(picker, withArrow);
    const QFont fitting = fittingFont(font, texts, room);
    picker->setFont(fitting);
    const QFontMetrics metrics(fitting);
    return std::all_of(texts.begin(), texts.end(),
                       [&](const QString &text) { return inkWidth(metrics, text) <= room; });
}

} // namespace

void formatDatePicker(QDateEdit *picker)
{
    picker->setDisplayFormat(automation::shortDateFormat(picker->locale()));
    // Every month's narrowest and widest days.
    QStringList texts;
    for (int month = 1; month <= 12; ++month)
        for (int day : {1, 28})
            texts << picker->locale().toString(QDate(2000, month, day), picker->displayFormat());
    fitPickerFont(picker, picker->font(), texts, picker->calendarPopup());
}

void formatTimePicker(QTimeEdit *picker)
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
    if (fitPickerFont(picker, font, texts(), false))
        return;
    const bool dotted = format.contains(QLatin1String("h.mm")) || format.contains(QLatin1String("H.mm"));
    picker->setDisplayFormat(dotted ? QStringLiteral("HH.mm.ss") : QStringLiteral("HH:mm:ss"));
    fitPickerFont(picker, font, texts(), false);
}

} // namespace ui::widgets
