// Conversions between the automation layer's values and Qt's, and the
// conversions the program's steps make (each raises a failure with a number
// and a description when the value does not convert; none guesses a default).
#pragma once

#include "automation/variant.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

#include <optional>

namespace automation {

inline QString qs(const std::u16string &text)
{
    return QString::fromStdU16String(text);
}
inline std::u16string us(const QString &text)
{
    return text.toStdU16String();
}
inline Variant Text(const QString &text)
{
    return Variant::text(text.toStdU16String());
}

// Automation dates <-> Qt. Dates count days from 30 December 1899; the time is
// the day's fraction, rounded to the second when read back.
Date toAutomationDate(const QDate &date);
Date toAutomationDate(const QTime &time); // a time of day, no date part
Date toAutomationDate(const QDateTime &moment);
QDateTime fromAutomationDate(Date date);

// A text to a double-precision number, as a stored setting is converted:
// "0", "1", " 2.5" convert; the empty text or any non-numeric text is a type
// mismatch (13).
double textToDouble(const QString &text);

// A stored field value to a date: a date stays; a text the locale reads as a
// date (and time) converts; anything else is a type mismatch (13).
Date toDate(const Variant &value, const QLocale &locale = QLocale());

// The locale's short date with a four-digit year, and the locale's time of day
// with seconds and without any time zone (nor the brackets or comma that set
// a zone apart), in every locale Qt knows.
QString shortDateFormat(const QLocale &locale = QLocale());
QString timeFormat(const QLocale &locale = QLocale());
// The two joined by one space: the format of dateTimeText.
QString dateTimeFormat(const QLocale &locale = QLocale());

// A date picker's date and a time picker's time as text, joined by one space:
// the text a history record carries as its date and time.
QString dateTimeText(const QDate &date, const QTime &time, const QLocale &locale = QLocale());

// Reads back a text made by dateTimeText under this locale: the moment that the
// locale writes as exactly this text, or nothing.
std::optional<QDateTime> readDateTimeText(const QString &text, const QLocale &locale = QLocale());

// Reads a stored date: a text made by dateTimeText, the locale's short date
// alone, or ISO 8601; nothing when unreadable.
std::optional<QDateTime> parseDateTimeText(const QString &text, const QLocale &locale = QLocale());

// "yyyymmdd" + "hhmmss" of a date and a time; "yyyymmddhhnnss" of a moment.
QString stamp(const QDate &date, const QTime &time);
QString stamp(const QDateTime &moment);

} // namespace automation
