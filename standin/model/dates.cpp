/*
 * Turns date texts into moments and converts between stored ISO 8601 text and automation dates. A
 * text that a program wrote is tried in the host's own locale first and then in every locale Qt
 * knows, where only a single shared meaning is accepted. Stored dates take a simpler path without
 * locales.
 */
#include "model/dates.h"

#include "model/errors.h"

#include "automation/qt/convert.h"

#include <QDateTime>
#include <QLocale>
#include <QMap>
#include <QStringList>

namespace cmhost {

using namespace automation;

namespace {

// Every locale that writes the text exactly, by the moment each reads.
QMap<QString, QStringList> readingsInEveryLocale(const QString &text)
{
    // Keyed by the moment in ISO form, so locales that agree share one entry, and a map of size
    // one means that all of them agree.
    QMap<QString, QStringList> readings;
    for (const QLocale &locale :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        if (const auto moment = readDateTimeText(text, locale))
            readings[moment->toString(Qt::ISODate)].append(locale.name());
    }
    return readings;
}

MomentReading read(const QString &text, const QLocale &own)
{
    // The own locale decides alone when it can read the text, even if other locales would read
    // another moment from it.
    if (const auto moment = parseDateTimeText(text, own))
        return {moment->toString(Qt::ISODate), {}};

    const QString trimmed = text.trimmed();
    const QMap<QString, QStringList> readings = readingsInEveryLocale(trimmed);
    if (readings.size() == 1)
        return {readings.firstKey(), {}};

    const QString start = QStringLiteral("Cannot read the date and time \"%1\" (field 27)").arg(text);
    const QString ownLocale = QStringLiteral("%1 (\"%2\")").arg(own.name(), dateTimeFormat(own));
    if (readings.isEmpty())
        return {std::nullopt, start + QStringLiteral(": no locale writes a date and time so, and the contact "
                                                     "manager's locale is %1.")
                                          .arg(ownLocale)};
    QStringList meanings;
    // Each entry was created by appending a locale name, so its list has a first element; one
    // locale per meaning is enough for the message.
    for (auto it = readings.cbegin(); it != readings.cend(); ++it)
        meanings << QStringLiteral("%1 in %2").arg(it.key(), it.value().constFirst());
    return {std::nullopt,
            start +
                QStringLiteral(": it means %1, and the contact manager's locale is %2. Run the program and "
                               "the contact manager under the same locale.")
                    .arg(meanings.join(QStringLiteral(" but ")), ownLocale)};
}

} // namespace

MomentReading readMoment(const QString &text)
{
    static QString lastLocale;
    static QString lastText;
    static std::optional<MomentReading> lastReading;
    const QLocale own;
    // Failed readings are remembered as well, so a repeated unreadable text does not go through
    // every locale again. The locale is part of the key because the same text may mean another
    // moment under a new one.
    if (lastReading && own.name() == lastLocale && text == lastText)
        return *lastReading;
    lastReading = read(text, own);
    lastLocale = own.name();
    lastText = text;
    return *lastReading;
}

Variant storedToVariant(const QString &stored)
{
    if (stored.isEmpty())
        return Variant::text(u"");
    QDateTime moment = QDateTime::fromString(stored, Qt::ISODate);
    // A text that does not read as a date and time is tried as a date alone and then stands for
    // midnight.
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
    // Midnight is stored as a date alone: 4 March 2024 at 00:00 becomes 2024-03-04, while 09:30
    // that day keeps its time part. An explicit midnight and a plain date are therefore stored
    // alike.
    if (moment.time() == QTime(0, 0))
        return moment.date().toString(Qt::ISODate);
    return moment.toString(Qt::ISODate);
}

} // namespace cmhost
