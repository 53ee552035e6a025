#include "store/sql.h"

#include <QDateTime>

namespace cmhost {

QString nowIso()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

void Store::fail(const char *what) const
{
    throw StoreError(std::string(what) + ": " + sqlite3_errmsg(db_));
}

Store::Statement &Store::prepare(const char *sql)
{
    auto &slot = statements_[sql];
    if (!slot)
        slot = std::make_unique<Statement>(db_, sql);
    return *slot;
}

void Store::exec(const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        throw StoreError("database error: " + text);
    }
}

} // namespace cmhost
