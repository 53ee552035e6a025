#include "automation/qt/convert.h"

#include "automation/error.h"

#include <QRegularExpression>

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

QString shortDateFormat(const QLocale &locale)
{
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QRegularExpression(QStringLiteral("y+")), QStringLiteral("yyyy"));
    return format;
}

QString timeFormat(const QLocale &locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*$")));
    format.remove(QRegularExpression(QStringLiteral("^\\s*t+\\s*")));
    return format.trimmed();
}

QString dateTimeText(const QDate &date, const QTime &time, const QLocale &locale)
{
    return locale.toString(date, shortDateFormat(locale)) + QLatin1Char(' ') +
           locale.toString(time, timeFormat(locale));
}

std::optional<QDateTime> parseDateTimeText(const QString &text, const QLocale &locale)
{
    const QString trimmed = text.trimmed();
    const QString dateFormat = shortDateFormat(locale);
    QDateTime moment = locale.toDateTime(trimmed, dateFormat + QLatin1Char(' ') + timeFormat(locale));
    if (moment.isValid())
        return moment;
    const QDate date = locale.toDate(trimmed, dateFormat);
    if (date.isValid())
        return QDateTime(date, QTime(0, 0));
    moment = QDateTime::fromString(trimmed, Qt::ISODate);
    if (moment.isValid())
        return moment;
    return std::nullopt;
}

Date toDate(const Variant &value, const QLocale &locale)
{
    switch (value.type()) {
    case VarType::Date: return value.asDate();
    case VarType::Text:
    case VarType::TextRef: {
        auto moment = parseDateTimeText(qs(value.asText()), locale);
        if (!moment)
            raise(err::TypeMismatch);
        return toAutomationDate(*moment);
    }
    default: raise(err::TypeMismatch);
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
