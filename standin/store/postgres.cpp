/*
 * Carries statements and scripts to a PostgreSQL server through libpq and turns its errors into
 * StoreError kinds. Prepared statements and plain scripts both get their connection from
 * connection(), which connects again after a loss, and both read results through answer(). The
 * generation counter ties the parts together: a prepared statement, the LISTEN and the holder mark
 * each remember the generation they were made on and are made again when it differs. A prepared
 * statement that writes sets wrote_, which tellOthers() turns into a notice that
 * changedElsewhere() picks up in other sessions.
 */
#include "store/postgres.h"

#include "store/migrations.h"
#include "store/sql.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace cmhost {

namespace {

// What marks a database as a contact database: the same application ID as
// an SQLite file's.
constexpr qint64 applicationMark = 0x434D4442; // "CMDB"
// The advisory lock held while the schema changes.
constexpr qint64 schemaLockKey = 0x434D444253434845; // "CMDBSCHE"

using Result = std::unique_ptr<PGresult, void (*)(PGresult *)>;

Result hold(PGresult *r)
{
    return Result(r, PQclear);
}

// libpq ends its messages with a newline, which would break the sentences they are put into. A
// null text gives an empty string.
std::string trimmed(const char *text)
{
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// A null result counts as a failure too, since libpq reports a fatal error as its status; answer()
// relies on this when nothing could be sent. So does an empty query.
bool succeeded(const PGresult *r)
{
    const auto status = PQresultStatus(r);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

} // namespace

std::string numberedParameters(std::string_view sql, int *count)
{
    std::string out;
    out.reserve(sql.size());
    int highest = 0;
    // Holds the quote character while inside a quoted text or name, 0 outside. A doubled quote
    // ('it''s') closes and opens again at once, so it needs no case of its own.
    char quote = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?' && i + 1 < sql.size() && sql[i + 1] >= '1' && sql[i + 1] <= '9') {
            // Takes all the digits, so "a = ?2 OR b = ?12" becomes "a = $2 OR b = $12" with a
            // count of 12. The first digit must be 1 to 9: ?0 ends up in the error below, as a
            // bare ? does.
            int n = 0;
            out += '$';
            while (i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
                n = n * 10 + (sql[++i] - '0');
                out += sql[i];
            }
            highest = std::max(highest, n);
        } else if (c == '?') {
            throw StoreError("database error: a parameter without its position (write ?1, ?2, ...)");
        } else {
            out += c;
        }
    }
    *count = highest;
    // The count is the highest position, not the number of marks: ?1 used twice needs one value,
    // and ?3 alone needs three.
    return out;
}

// One statement with its bound values and the result of its last run. Nothing reaches the server
// until the first step(), so a mistake in the SQL shows there and not in the constructor. The
// engine must outlive it.
class PostgresStatement : public Statement {
public:
    PostgresStatement(PostgresEngine &engine, std::string_view sql)
        : engine_(engine), name_("cmhost_" + std::to_string(++engine.nextName_))
    {
        int count = 0;
        sql_ = numberedParameters(sql, &count);
        values_.resize(std::size_t(count));
        // Type 0 leaves it to the server to infer the parameter's type.
        types_.assign(std::size_t(count), 0);
    }
    // Must not touch the connection: the engine's own claim_, unclaim_ and held_ are destroyed
    // after its destructor has closed it.
    ~PostgresStatement() override = default;

    Statement &bind(int i, const QString &text) override
    {
        slot(i) = text.toStdString();
        return *this;
    }
    Statement &bind(int i, qint64 value) override
    {
        slot(i) = std::to_string(value);
        // The types are settled by the first prepare. Later binds leave them alone, and a prepare
        // after a reconnection uses the same ones; the value itself travels as text either way.
        if (preparedOn_ == 0)
            types_[std::size_t(i - 1)] = 20; // int8
        return *this;
    }
    Statement &bindNull(int i) override
    {
        slot(i).reset();
        return *this;
    }
    // The first call runs the statement and stands on row 0; later calls only move on within the
    // result, which is wholly in memory. Past the end it keeps returning false, and it takes a
    // reset() to run the statement again.
    bool step() override
    {
        if (!result_) {
            execute();
            row_ = 0;
        } else {
            ++row_;
        }
        return row_ < PQntuples(result_.get());
    }
    qint64 affected() const override
    {
        // libpq gives the count as text, empty for commands that have none, which reads as 0.
        return result_ ? std::strtoll(PQcmdTuples(result_.get()), nullptr, 10) : 0;
    }
    int columnCount() const override { return result_ ? PQnfields(result_.get()) : 0; }
    QString columnName(int col) const override { return QString::fromUtf8(PQfname(result_.get(), col)); }
    bool isNull(int col) const override { return PQgetisnull(result_.get(), row_, col) == 1; }
    QString text(int col) const override
    {
        return QString::fromUtf8(PQgetvalue(result_.get(), row_, col), PQgetlength(result_.get(), row_, col));
    }
    qint64 integer(int col) const override
    {
        // A NULL column comes from libpq as an empty text, so it reads as 0 here and as an empty
        // string in text(); isNull() tells the difference.
        return std::strtoll(PQgetvalue(result_.get(), row_, col), nullptr, 10);
    }
    void reset() override
    {
        // Dropping the result is what makes the next step() execute again. The values go back to
        // NULL, so a parameter left unbound in the next run is sent as NULL and not as the old
        // value.
        result_.reset();
        for (auto &v : values_)
            v.reset();
    }

private:
    // Positions count from 1, as in the SQL; the vector counts from 0.
    std::optional<std::string> &slot(int i)
    {
        if (i < 1 || std::size_t(i) > values_.size())
            throw StoreError("database error: no parameter " + std::to_string(i) + " in the statement");
        return values_[std::size_t(i - 1)];
    }
    void execute()
    {
        // Must come before the generation is compared, since this call may connect again and raise
        // it.
        PGconn *conn = engine_.connection();
        // preparedOn_ starts at 0 and generations at 1, so the first run prepares. After a
        // reconnection the new session knows no prepared statements, which leaves the same name
        // free to use.
        if (preparedOn_ != engine_.generation()) {
            Result prepared =
                hold(PQprepare(conn, name_.c_str(), sql_.c_str(), int(types_.size()), types_.data()));
            if (!succeeded(prepared.get()))
                engine_.fail("cannot prepare a statement", prepared.get());
            preparedOn_ = engine_.generation();
        }
        std::vector<const char *> values(values_.size());
        // The pointers refer into values_, which stays unchanged until the call below has sent
        // them. A null pointer stands for SQL NULL.
        for (std::size_t i = 0; i < values_.size(); ++i)
            values[i] = values_[i] ? values_[i]->c_str() : nullptr;
        Result r = hold(engine_.answer(PQsendQueryPrepared(conn, name_.c_str(), int(values.size()),
                                                           values.data(), nullptr, nullptr, 0)));
        if (!succeeded(r.get()))
            engine_.fail("database error", r.get());
        // INSERT ... RETURNING brings rows, so the status alone would take it for a query; its
        // command tag starts with "INSERT", which marks it as a write.
        if (PQresultStatus(r.get()) == PGRES_COMMAND_OK ||
            std::strncmp(PQcmdStatus(r.get()), "SELECT", 6) != 0)
            engine_.wrote_ = true;
        result_ = std::shared_ptr<PGresult>(r.release(), PQclear);
    }

    PostgresEngine &engine_;
    std::string name_, sql_;
    std::vector<std::optional<std::string>> values_;
    std::vector<Oid> types_;
    int preparedOn_ = 0;
    std::shared_ptr<PGresult> result_;
    int row_ = 0;
};

PostgresEngine::PostgresEngine(PGconn *conn, QString target, QString shown)
    : conn_(conn), target_(std::move(target)), shown_(std::move(shown))
{
}

PostgresEngine::~PostgresEngine()
{
    PQfinish(conn_);
}

namespace {

PGconn *connectTo(const QString &target)
{
    // Has to live until the connect call returns, as the array below points into it.
    const QByteArray text = target.toUtf8();
    // A server that does not answer fails the connection in 5 seconds (the
    // text may say otherwise); texts are UTF-8 both ways.
    const char *keys[] = {"connect_timeout", "dbname", "fallback_application_name", "client_encoding",
                          nullptr};
    const char *values[] = {"5", text.constData(), "cmhost", "UTF8", nullptr};
    // The 1 has dbname read as a whole connection string. Later keywords win over earlier ones, so
    // that string may override the timeout placed before it but not the encoding placed after it.
    return PQconnectdbParams(keys, values, 1);
}

} // namespace

std::unique_ptr<PostgresEngine> PostgresEngine::connect(const Location &location)
{
    PGconn *conn = connectTo(location.target());
    if (!conn)
        throw StoreError("cannot connect to " + location.display().toStdString() + ": out of memory",
                         StoreError::Kind::ConnectionLost);
    if (PQstatus(conn) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before PQfinish frees it.
        const std::string message = trimmed(PQerrorMessage(conn));
        PQfinish(conn);
        throw StoreError("the database server cannot be reached (" + location.display().toStdString() +
                             "): " + message,
                         StoreError::Kind::ConnectionLost);
    }
    auto engine =
        std::unique_ptr<PostgresEngine>(new PostgresEngine(conn, location.target(), location.display()));
    // Notices (a table that did not exist for DROP ... IF EXISTS) are not
    // the user's business.
    PQsetNoticeProcessor(
        conn, [](void *, const char *) {}, nullptr);
    return engine;
}

PGconn *PostgresEngine::connection()
{
    // A server that went away (or was restarted) while this connection
    // was idle has closed it, or said so: read before anything is sent, so
    // that the connection is made again rather than the call failing.
    if (PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE)
        PQconsumeInput(conn_);
    if (PQstatus(conn_) == CONNECTION_OK)
        return conn_;
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK)
        throw StoreError("the database server cannot be reached (" + shown_.toStdString() +
                             "): " + trimmed(PQerrorMessage(conn_)),
                         StoreError::Kind::ConnectionLost);
    PQsetNoticeProcessor(
        conn_, [](void *, const char *) {}, nullptr);
    // Raised before the callback, so that statements run from onReconnect are prepared for the new
    // session.
    ++generation_;
    if (onReconnect)
        onReconnect();
    return conn_;
}

// Sorts an error into its kind. The connection is looked at first, because once it is lost the
// result may say little or be null. Without a result there is no SQLSTATE, and the error ends as
// Kind::Other with the connection's message.
void PostgresEngine::fail(const char *what, const void *result)
{
    const auto *r = static_cast<const PGresult *>(result);
    if (PQstatus(conn_) != CONNECTION_OK)
        throw StoreError("the database server cannot be reached (" + shown_.toStdString() +
                             "): " + trimmed(PQerrorMessage(conn_)),
                         StoreError::Kind::ConnectionLost);
    const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const std::string code = state ? state : "";
    const std::string message = trimmed(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_));
    StoreError::Kind kind = StoreError::Kind::Other;
    // These states mean that the session is ending or cannot begin, though libpq may not yet have
    // noticed the connection closing.
    if (code.rfind("08", 0) == 0 || code == "57P01" || code == "57P02" || code == "57P03")
        throw StoreError("the database server cannot be reached (" + shown_.toStdString() + "): " + message,
                         StoreError::Kind::ConnectionLost);
    // The first two characters are the class of the SQLSTATE: 23505, a duplicate key, becomes
    // Constraint. 40001 (serialization failure) and 40P01 (deadlock) become Conflict.
    if (code.rfind("23", 0) == 0)
        kind = StoreError::Kind::Constraint;
    else if (code == "40001" || code == "40P01")
        kind = StoreError::Kind::Conflict;
    throw StoreError(std::string(what) + ": " + message, kind);
}

// Sends text without parameters, which may hold several statements separated by semicolons;
// setMarks() and dropContactDatabase() need that. It leaves wrote_ alone, so BEGIN or NOTIFY is
// not taken for a change to the data.
void PostgresEngine::plain(const std::string &sql)
{
    PGconn *conn = connection();
    Result r = hold(answer(PQsendQuery(conn, sql.c_str())));
    if (!succeeded(r.get()))
        fail("database error", r.get());
}

PGresult *PostgresEngine::answer(bool sent)
{
    if (!sent)
        return nullptr;
    // Also stops looking when reading fails, as no answer will come then; PQgetResult() below
    // reports the error.
    look_.lookFor([this] { return PQconsumeInput(conn_) == 0 || PQisBusy(conn_) == 0; });
    PGresult *last = nullptr;
    // Has to run until it yields null, or libpq refuses the next command. Of three good results
    // the first two are freed and the third is returned; after an error, the error is kept.
    while (PGresult *r = PQgetResult(conn_)) {
        if (last && PQresultStatus(last) == PGRES_FATAL_ERROR) {
            PQclear(r); // what follows an error is not its result
            continue;
        }
        PQclear(last);
        last = r;
    }
    return last;
}

std::unique_ptr<Statement> PostgresEngine::prepare(std::string_view sql)
{
    return std::make_unique<PostgresStatement>(*this, sql);
}

void PostgresEngine::execute(std::string_view script)
{
    // BY DEFAULT lets a copy insert rows with their own keys. The sequence does not follow such
    // keys, hence keysCopied().
    plain(spellTypes(script, "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY",
                     "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"));
}

void PostgresEngine::begin()
{
    plain("BEGIN");
}

void PostgresEngine::commit()
{
    plain("COMMIT");
}

// Goes straight to PQexec, since plain() could throw or connect again. On a lost connection there
// is nothing to do: the server drops the open transaction with the session.
void PostgresEngine::rollback() noexcept
{
    if (PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_IDLE)
        PQclear(PQexec(conn_, "ROLLBACK"));
}

bool PostgresEngine::inTransaction() const
{
    const auto status = PQtransactionStatus(conn_);
    // A transaction that has failed still counts, because it stays open until it is rolled back.
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

bool PostgresEngine::isEmpty()
{
    PostgresStatement s(*this,
                        "SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = current_schema()");
    return s.step() && s.integer(0) == 0;
}

SchemaMarks PostgresEngine::marks()
{
    SchemaMarks m;
    // to_regclass gives NULL for a missing table where a plain SELECT would fail, and a failure
    // would spoil a transaction already open.
    PostgresStatement exists(*this, "SELECT to_regclass('cmhost_database') IS NOT NULL");
    if (!exists.step() || exists.text(0) != QLatin1String("t"))
        return m;
    PostgresStatement s(*this, "SELECT application_id, schema_version FROM cmhost_database");
    if (s.step()) {
        m.ours = s.integer(0) == applicationMark;
        m.version = int(s.integer(1));
    }
    return m;
}

void PostgresEngine::setMarks(int version)
{
    // Deleting before inserting keeps the table at one row, however often the marks are set.
    plain("CREATE TABLE IF NOT EXISTS cmhost_database(application_id BIGINT NOT NULL, schema_version INTEGER "
          "NOT NULL); DELETE FROM cmhost_database; INSERT INTO cmhost_database VALUES(" +
          std::to_string(applicationMark) + ", " + std::to_string(version) + ")");
}

// Waits until the lock is free. It lasts until the transaction ends, so it must be taken inside
// one: outside, it would be gone as soon as this statement finished.
void PostgresEngine::lockSchema()
{
    plain("SELECT pg_advisory_xact_lock(" + std::to_string(schemaLockKey) + ")");
}

std::unique_ptr<Engine> PostgresEngine::upgradableCopy()
{
    throw StoreError(shown_.toStdString() +
                     " has the schema of an older cmhost: open it once with `cmhost serve` "
                     "to bring it up to date");
}

void PostgresEngine::keysCopied(std::string_view table, std::string_view column)
{
    // Names from the program's own list of tables, never from input.
    const std::string t(table), c(column);
    // With false, the next key is the very number given: a highest key of 41 makes the next one
    // 42, and an empty table starts at 1.
    plain("SELECT setval(pg_get_serial_sequence('" + t + "', '" + c + "'), coalesce(max(" + c +
          "), 0) + 1, "
          "false) FROM " +
          t);
}

namespace {
// The first key of the record locks' advisory locks ("CMLK"); the second is
// the contact's row key.
constexpr int lockClass = 0x434D4C4B;
} // namespace

// The channel of the change notices.
void PostgresEngine::tellOthers()
{
    if (!wrote_)
        return;
    plain("NOTIFY cmhost_changes");
    // Cleared only once the notice went out, so a failed NOTIFY is tried again on the next call.
    // Inside a transaction the server delivers it at the commit.
    wrote_ = false;
}

// Never waits: it reads what has already arrived and empties the queue of notices, skipping those
// this session sent itself.
bool PostgresEngine::changedElsewhere()
{
    PGconn *conn = connection();
    bool changed = false;
    if (listenedOn_ != generation_) {
        plain("LISTEN cmhost_changes");
        // Connected again: what others wrote meanwhile was not told.
        changed = listenedOn_ != 0;
        listenedOn_ = generation_;
    }
    if (PQconsumeInput(conn) != 1)
        fail("database error");
    while (PGnotify *n = PQnotifies(conn)) {
        if (n->be_pid != PQbackendPID(conn))
            changed = true;
        PQfreemem(n);
    }
    return changed;
}

QString PostgresEngine::holderMark()
{
    // Brings the generation up to date first, so that a mark from a lost session is not handed
    // out.
    connection();
    if (markedOn_ != generation_) {
        mark_ = QStringLiteral("pg/%1/%2").arg(PQbackendPID(conn_)).arg(generation_);
        markedOn_ = generation_;
    }
    return mark_;
}

// Returns false at once when another session holds the lock. The session that holds it gets it
// again, and then needs as many unclaim() calls as claims. The key must fit 32 bits, or the cast
// fails.
bool PostgresEngine::claim(qint64 key)
{
    if (!claim_)
        claim_ =
            prepare("SELECT pg_try_advisory_lock(" + std::to_string(lockClass) + ", CAST(?1 AS INTEGER))");
    Use u(*claim_);
    claim_->bind(1, key);
    return claim_->step() && claim_->text(0) == QLatin1String("t");
}

void PostgresEngine::unclaim(qint64 key)
{
    if (!unclaim_)
        unclaim_ =
            prepare("SELECT pg_advisory_unlock(" + std::to_string(lockClass) + ", CAST(?1 AS INTEGER))");
    Use u(*unclaim_);
    unclaim_->bind(1, key);
    unclaim_->run();
}

// Ignores the mark and asks for a granted lock on the key in another session, so a lock of this
// session's own gives false. objsubid 2 picks the locks made with two keys, as claim() makes them;
// the database is compared because pg_locks covers the whole server.
bool PostgresEngine::holderAlive(const QString &, qint64 key)
{
    // The lock's row names who holds it; the server's own lock says whether
    // that session still lives.
    if (!held_)
        held_ = prepare("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND granted AND "
                        "database = (SELECT oid FROM pg_database WHERE datname = current_database()) AND "
                        "classid = CAST(" +
                        std::to_string(lockClass) +
                        " AS oid) AND objsubid = 2 AND "
                        "objid = CAST(CAST(?1 AS TEXT) AS oid) AND pid <> pg_backend_pid()");
    Use u(*held_);
    held_->bind(1, key);
    return held_->step() && held_->integer(0) > 0;
}

void PostgresEngine::dropContactDatabase()
{
    std::string sql;
    for (const char *table : internalTables())
        sql += std::string("DROP TABLE IF EXISTS ") + table + " CASCADE;";
    const auto tables = copiedTables();
    // Backwards through the copy order, so that tables go before those they refer to.
    for (auto it = tables.rbegin(); it != tables.rend(); ++it)
        sql += std::string("DROP TABLE IF EXISTS ") + it->name + " CASCADE;";
    sql += "DROP TABLE IF EXISTS cmhost_database";
    plain(sql);
}

} // namespace cmhost
