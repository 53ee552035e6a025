// The main window's own kinds of control: captions that report a click,
// frames whose access key leads to a chosen control, lines, date and time
// pickers that Tab leaves, and option buttons as narrow as their circle.
#pragma once

#include <QColor>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>
#include <QTimeEdit>

#include <functional>

namespace ui::widgets {

// A label that reports a click (press and release of the left button over it).
class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// A frame whose caption's access key moves the focus to one chosen control.
class FrameBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;
    QWidget *accessTarget = nullptr;

protected:
    bool event(QEvent *event) override;
};

// A one-pixel line of a fixed colour.
class LineControl : public QWidget {
public:
    LineControl(QColor colour, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor colour_;
};

// Date and time pickers: Tab leaves the picker (its parts are reached with
// the arrow keys and the separators), as in the rest of the window.
template <typename Edit> class Picker : public Edit {
public:
    using Edit::Edit;

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

// An option button as narrow as its circle; its caption is the label beside
// it. Tabbing into its group lands on the group's chosen option.
class OptionButton : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    void focusInEvent(QFocusEvent *event) override;
};

// The time picker's format: the locale's short time of day with the seconds
// after the minutes. (The long format can run to "10 นาฬิกา 00 นาที 00 วินาที",
// more than a picker shows.)
QString pickerTimeFormat(const QLocale &locale);

// A date picker in the locale's short date with a four-digit year, and a time
// picker in pickerTimeFormat, each in the largest font, up to its own, in
// which every value it can show fits before its arrow or buttons. Where a
// locale's morning and afternoon texts leave no room even so, the time picker
// shows the 24-hour clock. Where the style's arrow, buttons or padding leave
// the text too little room (Adwaita), a picker grows to the right first, up
// to `widest` pixels, and a time picker whose step buttons still leave too
// little shows none (the keys and the wheel still step it).
void formatDatePicker(QDateEdit *picker, int widest = 0);
void formatTimePicker(QTimeEdit *picker, int widest = 0);

} // namespace ui::widgets
