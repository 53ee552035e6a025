// Inside the store: its cached statements, their use, and transactions.
#pragma once

#include "store/store.h"

#include <QString>

#include <sqlite3.h>

#include <string>

namespace cmhost {

class Store::Statement {
public:
    Statement(sqlite3 *db, const char *sql) : db_(db)
    {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK)
            throw StoreError(std::string("cannot prepare a statement: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(stmt_); }

    Statement &bind(int i, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        check(sqlite3_bind_text(stmt_, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement &bind(int i, qint64 value)
    {
        check(sqlite3_bind_int64(stmt_, i, value));
        return *this;
    }
    // Next row: true while there is one.
    bool step()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw StoreError(std::string("database error: ") + sqlite3_errmsg(db_));
    }
    void run()
    {
        while (step()) {
        }
    }
    QString text(int col) const
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, col));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(stmt_, col)) : QString();
    }
    qint64 integer(int col) const { return sqlite3_column_int64(stmt_, col); }
    void reset()
    {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            throw StoreError(std::string("database error: ") + sqlite3_errmsg(db_));
    }
    sqlite3 *db_;
    sqlite3_stmt *stmt_ = nullptr;
};

// Resets a cached statement however the use of it ends.
template <typename S> struct Use {
    explicit Use(S &s) : s(s) {}
    ~Use() { s.reset(); }
    S &s;
};

template <typename F> void Store::transaction(F &&body)
{
    auto &begin = prepare("BEGIN IMMEDIATE");
    {
        Use u(begin);
        begin.run();
    }
    try {
        body();
        auto &commit = prepare("COMMIT");
        Use u(commit);
        commit.run();
    } catch (...) {
        if (!sqlite3_get_autocommit(db_)) {
            auto &rollback = prepare("ROLLBACK");
            Use u(rollback);
            try {
                rollback.run();
            } catch (const StoreError &) {
            }
        }
        throw;
    }
}

// The moment a row is stored: now, ISO 8601 (UTC).
QString nowIso();

} // namespace cmhost
