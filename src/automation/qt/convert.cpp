#include "automation/qt/convert.h"

#include "automation/error.h"

#include <QList>

#include <cmath>

namespace automation {

namespace {
const QDate &epoch()
{
    static const QDate d(1899, 12, 30);
    return d;
}
constexpr double secondsPerDay = 86400.0;
} // namespace

Date toAutomationDate(const QDate &date)
{
    return Date{static_cast<double>(epoch().daysTo(date))};
}

Date toAutomationDate(const QTime &time)
{
    return Date{time.msecsSinceStartOfDay() / 1000 / secondsPerDay};
}

Date toAutomationDate(const QDateTime &moment)
{
    const double days = static_cast<double>(epoch().daysTo(moment.date()));
    const double fraction = moment.time().msecsSinceStartOfDay() / 1000 / secondsPerDay;
    // Before the epoch the fraction counts away from zero, as automation dates do.
    return Date{days < 0 ? days - fraction : days + fraction};
}

QDateTime fromAutomationDate(Date date)
{
    const double whole = std::trunc(date.value);
    const double fraction = std::fabs(date.value - whole);
    auto seconds = static_cast<qint64>(std::llround(fraction * secondsPerDay));
    QDate day = epoch().addDays(static_cast<qint64>(whole));
    if (seconds >= 86400) {
        day = day.addDays(date.value < 0 ? -1 : 1);
        seconds -= 86400;
    }
    return QDateTime(day, QTime::fromMSecsSinceStartOfDay(static_cast<int>(seconds * 1000)));
}

double textToDouble(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    double value = QLocale().toDouble(trimmed, &ok);
    if (!ok)
        value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        raise(err::TypeMismatch);
    return value;
}

namespace {

// A date or time format in pieces: a run of one pattern letter ("yyyy", "t"),
// a quoted text ("'h'"), or the characters between them (": ", " (").
struct FormatPiece {
    enum Kind { Field, Quoted, Literal };
    QString text;
    Kind kind;
};

bool isPatternLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

QList<FormatPiece> formatPieces(const QString &format)
{
    QList<FormatPiece> pieces;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        qsizetype j = i + 1;
        FormatPiece::Kind kind = FormatPiece::Literal;
        if (c == u'\'') {
            kind = FormatPiece::Quoted;
            // Up to the closing quote; two quotes in a row stand for one.
            while (j < format.size()) {
                if (format[j] == u'\'') {
                    if (j + 1 < format.size() && format[j + 1] == u'\'') {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
        } else if (isPatternLetter(c)) {
            kind = FormatPiece::Field;
            while (j < format.size() && format[j] == c)
                ++j;
        } else {
            while (j < format.size() && format[j] != u'\'' && !isPatternLetter(format[j]))
                ++j;
        }
        pieces.append({format.mid(i, j - i), kind});
        i = j;
    }
    return pieces;
}

// What stands around a time zone in a format, and goes with it: spaces, a
// comma, the brackets of "(t)" and "[t]".
bool goesWithZone(QChar c)
{
    return c.isSpace() || c == u',' || c == u'\u060C' || c == u'(' || c == u')' || c == u'[' || c == u']';
}

// Every decimal digit, of whatever script, as its ASCII digit.
QString asciiDigits(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        const int digit = QChar::digitValue(c);
        if (digit >= 0)
            out += QChar(u'0' + digit);
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

} // namespace

QString shortDateFormat(const QLocale &locale)
{
    QString format;
    for (const FormatPiece &piece : formatPieces(locale.dateFormat(QLocale::ShortFormat)))
        format += piece.kind == FormatPiece::Field && piece.text.front() == u'y' ? QStringLiteral("yyyy")
                                                                                 : piece.text;
    return format;
}

QString timeFormat(const QLocale &locale)
{
    // The long format has the seconds; the zone goes wherever it stands,
    // with the brackets, comma and spaces that set it apart.
    QString format;
    bool afterZone = false;
    bool spaceBetween = false;
    for (const FormatPiece &piece : formatPieces(locale.timeFormat(QLocale::LongFormat))) {
        if (piece.kind == FormatPiece::Field && piece.text.front() == u't') {
            qsizetype kept = format.size();
            while (kept > 0 && goesWithZone(format[kept - 1]))
                --kept;
            spaceBetween = kept > 0 && kept < format.size();
            format.truncate(kept);
            afterZone = true;
            continue;
        }
        // CLDR's flexible day period (zh_TW), which Qt would show as a
        // letter "B": the locale's morning and afternoon texts instead.
        QString text = piece.kind == FormatPiece::Field && piece.text.front() == u'B' ? QStringLiteral("AP")
                                                                                      : piece.text;
        if (afterZone) {
            if (piece.kind == FormatPiece::Literal) {
                qsizetype skipped = 0;
                while (skipped < text.size() && goesWithZone(text[skipped]))
                    ++skipped;
                spaceBetween = spaceBetween || skipped > 0;
                text.remove(0, skipped);
            }
            if (spaceBetween && !format.isEmpty() && !text.isEmpty())
                text.prepend(u' ');
            afterZone = false;
            spaceBetween = false;
        }
        format += text;
    }
    return format.trimmed();
}

namespace {

// Whether a format shows the day's half ("AP" or "ap", outside quotes).
bool hasDayPeriod(const QString &format)
{
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == u'\'')
            quoted = !quoted;
        else if (!quoted && (format[i] == u'A' || format[i] == u'a') && i + 1 < format.size() &&
                 (format[i + 1] == u'P' || format[i + 1] == u'p'))
            return true;
    }
    return false;
}

} // namespace

QString dateTimeFormat(const QLocale &locale)
{
    return shortDateFormat(locale) + QLatin1Char(' ') + timeFormat(locale);
}

QString dateTimeText(const QDate &date, const QTime &time, const QLocale &locale)
{
    return locale.toString(date, shortDateFormat(locale)) + QLatin1Char(' ') +
           locale.toString(time, timeFormat(locale));
}

std::optional<QDateTime> readDateTimeText(const QString &text, const QLocale &locale)
{
    const QString format = dateTimeFormat(locale);
    // A moment is the reading only when the locale writes it as exactly this
    // text: no lenient reading can give another moment.
    auto writesAs = [&](const QDateTime &moment) {
        return moment.isValid() && locale.toString(moment, format) == text;
    };
    // Qt reads neither the digits of some scripts (those outside the Basic
    // Multilingual Plane) nor every locale's day-period text: the text is
    // read with ASCII digits, and a time with a day period with the C
    // locale's "AM"/"PM" in place of the locale's. Qt 6.4's own reading of
    // a day period whose capitals are not as long as its small letters
    // (Ewe's "ŋdi", "ŊDI") writes past its buffer, so it is never asked to.
    const QString ascii = asciiDigits(text);
    if (!hasDayPeriod(format)) {
        QDateTime moment = locale.toDateTime(text, format);
        if (writesAs(moment))
            return moment;
        moment = locale.toDateTime(ascii, format);
        if (writesAs(moment))
            return moment;
        return std::nullopt;
    }
    QString plain = ascii;
    plain.replace(locale.amText(), QStringLiteral("AM"), Qt::CaseInsensitive);
    plain.replace(locale.pmText(), QStringLiteral("PM"), Qt::CaseInsensitive);
    const QDateTime moment = QLocale::c().toDateTime(plain, format);
    if (writesAs(moment))
        return moment;
    return std::nullopt;
}

std::optional<QDateTime> parseDateTimeText(const QString &text, const QLocale &locale)
{
    const QString trimmed = text.trimmed();
    if (auto moment = readDateTimeText(trimmed, locale))
        return moment;
    const QDate date = locale.toDate(trimmed, shortDateFormat(locale));
    if (date.isValid())
        return QDateTime(date, QTime(0, 0));
    const QDateTime moment = QDateTime::fromString(trimmed, Qt::ISODate);
    if (moment.isValid())
        return moment;
    return std::nullopt;
}

Date toDate(const Variant &value, const QLocale &locale)
{
    switch (value.type()) {
    case VarType::Date:
        return value.asDate();
    case VarType::Text:
    case VarType::TextRef: {
        auto moment = parseDateTimeText(qs(value.asText()), locale);
        if (!moment)
            raise(err::TypeMismatch);
        return toAutomationDate(*moment);
    }
    default:
        raise(err::TypeMismatch);
    }
}

QString stamp(const QDate &date, const QTime &time)
{
    return date.toString(QStringLiteral("yyyyMMdd")) + time.toString(QStringLiteral("HHmmss"));
}

QString stamp(const QDateTime &moment)
{
    return stamp(moment.date(), moment.time());
}

} // namespace automation
