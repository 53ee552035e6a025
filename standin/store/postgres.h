// The PostgreSQL engine: a contact database on a server that a team shares,
// reached through libpq. Statements are prepared on the server once per
// connection, with their parameters bound (sent apart from the SQL text).
// A lost connection fails the call in hand with StoreError::Kind::
// ConnectionLost, and the next call connects again.
#pragma once

#include "store/engine.h"
#include "store/location.h"

#include "look/look.h"

#include <functional>
#include <memory>

struct pg_conn;
struct pg_result;

namespace cmhost {

class PostgresEngine : public Engine {
public:
    // Connects to the server the location names (a text that holds a
    // password never gets here: see Location).
    static std::unique_ptr<PostgresEngine> connect(const Location &location);
    ~PostgresEngine() override;

    Kind kind() const override { return Kind::PostgreSQL; }
    std::unique_ptr<Statement> prepare(std::string_view sql) override;
    void execute(std::string_view script) override;
    void begin() override;
    void commit() override;
    void rollback() noexcept override;
    bool inTransaction() const override;
    bool isEmpty() override;
    SchemaMarks marks() override;
    void setMarks(int version) override;
    void lockSchema() override;
    void startWriting() override {}
    std::unique_ptr<Engine> upgradableCopy() override;
    void keysCopied(std::string_view table, std::string_view column) override;
    // Locks: an advisory lock of the session, keyed by the contact's row
    // key, which the server lets go of when the session ends.
    QString holderMark() override;
    bool claim(qint64 key) override;
    bool claimsExclude() const override { return true; }
    void unclaim(qint64 key) override;
    bool holderAlive(const QString &mark, qint64 key) override;
    void tellOthers() override;
    bool changedElsewhere() override;

    // Drops every table of the contact database this one holds (inside a
    // transaction): what `create --force` replaces.
    void dropContactDatabase();

    // The live connection, connected again first when it was lost (throws
    // ConnectionLost when the server still cannot be reached).
    pg_conn *connection();
    // Counts the connections made: a statement prepared on an earlier one is
    // prepared again.
    int generation() const { return generation_; }
    // Called after the connection was made again (what the session held,
    // such as its advisory locks and LISTENs, is gone).
    std::function<void()> onReconnect;

    // Fails with the connection's error, of the right kind.
    [[noreturn]] void fail(const char *what, const void *result = nullptr);
    const QString &shown() const { return shown_; }

private:
    PostgresEngine(pg_conn *conn, QString target, QString shown);
    void plain(const std::string &sql);
    // The result of what was just sent (`sent`: whether it could be), as
    // PQexec gives it: the last one, or the first error. The server's answer
    // is looked for before this thread sleeps (see Look): a statement often
    // comes back within microseconds.
    pg_result *answer(bool sent);
    pg_conn *conn_;
    look::Look look_;
    QString target_, shown_;
    int generation_ = 1;
    int nextName_ = 0;
    QString mark_;
    int markedOn_ = 0;
    int listenedOn_ = 0;
    bool wrote_ = false;
    std::unique_ptr<Statement> claim_, unclaim_, held_;
    friend class PostgresStatement;
};

// Turns ?1, ?2, ... into $1, $2, ... outside quoted texts and names; `count`
// gets the highest position used.
std::string numberedParameters(std::string_view sql, int *count);

} // namespace cmhost
