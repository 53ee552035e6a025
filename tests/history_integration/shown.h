// Reading what `cmhost show` prints (a JSON array of rows, each an object
// keyed by field number): the tests of recording against the host share it.
#pragma once

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace testing {

// The row whose `key` holds `value` (empty when none does).
inline QJsonObject byKey(const QJsonDocument &doc, const QString &key, const QString &value)
{
    for (const auto &row : doc.array())
        if (row.toObject().value(key).toString() == value)
            return row.toObject();
    return {};
}

// The values of `key`, row by row.
inline QStringList column(const QJsonDocument &doc, const QString &key)
{
    QStringList out;
    for (const auto &row : doc.array())
        out << row.toObject().value(key).toString();
    return out;
}

// The ID of the user at this 1-based position.
inline QString userAt(const QJsonDocument &users, int position)
{
    for (const auto &row : users.array())
        if (row.toObject().value("position").toInt() == position)
            return row.toObject().value("id").toString();
    return {};
}

// A stored date field as the host shows it: empty, or an ISO date.
inline QDate shownDate(const QJsonObject &contact, const QString &field)
{
    return QDate::fromString(contact.value(field).toString().left(10), Qt::ISODate);
}

// Whether the field was advanced to `picked` exactly when it was empty or earlier.
inline bool advancedAsAsked(const QJsonObject &before, const QJsonObject &after, const QString &field,
                            const QDate &picked)
{
    const QDate old = shownDate(before, field);
    const QDate now = shownDate(after, field);
    const bool advance = !old.isValid() || old < picked;
    return advance ? now == picked : after.value(field) == before.value(field);
}

} // namespace testing
