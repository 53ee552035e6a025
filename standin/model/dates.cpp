#include "model/dates.h"

#include "model/errors.h"

#include "automation/qt/convert.h"

#include <QDateTime>
#include <QLocale>

namespace cmhost {

using namespace automation;

std::optional<QString> readMoment(const QString &text)
{
    static QString localeName;
    static QString format;
    // A recording writes the same date and time on every record: the last
    // text read is remembered with what it gave.
    static QString lastText;
    static std::optional<QString> lastMoment;
    const QLocale locale;
    if (locale.name() != localeName || format.isEmpty()) {
        localeName = locale.name();
        format = shortDateFormat(locale) + QLatin1Char(' ') + timeFormat(locale);
        lastText.clear();
        lastMoment.reset();
    }
    if (lastMoment && text == lastText)
        return lastMoment;
    QDateTime moment = locale.toDateTime(text.trimmed(), format);
    if (!moment.isValid()) {
        const auto general = parseDateTimeText(text, locale);
        if (!general)
            return std::nullopt;
        moment = *general;
    }
    lastText = text;
    lastMoment = moment.toString(Qt::ISODate);
    return lastMoment;
}

Variant storedToVariant(const QString &stored)
{
    if (stored.isEmpty())
        return Variant::text(u"");
    QDateTime moment = QDateTime::fromString(stored, Qt::ISODate);
    if (!moment.isValid()) {
        const QDate date = QDate::fromString(stored, Qt::ISODate);
        if (!date.isValid())
            raise(hosterr::DatabaseError, us(QStringLiteral("Unreadable stored date \"%1\".").arg(stored)));
        moment = QDateTime(date, QTime(0, 0));
    }
    return Variant::date(toAutomationDate(moment));
}

QString dateToStored(Date date)
{
    const QDateTime moment = fromAutomationDate(date);
    if (!moment.isValid())
        raise(hosterr::BadValue, u"Not a valid date.");
    if (moment.time() == QTime(0, 0))
        return moment.date().toString(Qt::ISODate);
    return moment.toString(Qt::ISODate);
}

} // namespace cmhost
