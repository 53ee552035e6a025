// The small SQL interface the store is written over, and that each database
// engine (the SQLite file, a PostgreSQL server) implements.
//
// SQL is written once, in what both engines accept: parameters as ?1, ?2, ...
// (bound by position, never spliced into the text), new keys read with
// RETURNING, upserts with ON CONFLICT. Table definitions may use two words the
// engine spells its own way: {key} (an integer primary key the database
// assigns) and {serial} (the same, never reused after a delete).
#pragma once

#include "store/error.h"

#include <QString>

#include <memory>
#include <string>
#include <string_view>

namespace cmhost {

class Statement {
public:
    virtual ~Statement() = default;

    virtual Statement &bind(int position, const QString &text) = 0;
    virtual Statement &bind(int position, qint64 value) = 0;
    virtual Statement &bindNull(int position) = 0;
    // Runs the statement on its first call; then the next row: true while
    // there is one.
    virtual bool step() = 0;
    void run()
    {
        while (step()) {
        }
    }
    // Runs an INSERT ... RETURNING of one key to its end (only then is its
    // write done, or failed) and gives the key.
    qint64 returnedKey()
    {
        if (!step())
            throw StoreError("database error: the statement returned no key");
        const qint64 key = integer(0);
        run();
        return key;
    }
    // Rows inserted, changed or deleted by the statement once it has run.
    virtual qint64 affected() const = 0;

    // The current row's columns, from 0.
    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    virtual bool isNull(int column) const = 0;
    virtual QString text(int column) const = 0;
    virtual qint64 integer(int column) const = 0;

    // Ready to run again: results and bindings cleared.
    virtual void reset() = 0;
};

// Resets a statement however the use of it ends.
template <typename S> struct Use {
    explicit Use(S &s) : s(s) {}
    ~Use() { s.reset(); }
    Use(const Use &) = delete;
    Use &operator=(const Use &) = delete;
    S &s;
};

// The marks a contact database carries: that it is one, and its schema.
struct SchemaMarks {
    bool ours = false;
    int version = 0;
};

class Engine {
public:
    enum class Kind { SQLite, PostgreSQL };
    virtual ~Engine() = default;
    virtual Kind kind() const = 0;

    virtual std::unique_ptr<Statement> prepare(std::string_view sql) = 0;
    // Statements without parameters, separated by semicolons (table
    // definitions may use {key} and {serial}).
    virtual void execute(std::string_view script) = 0;

    // A transaction that writes: it waits for other writers at its start (so
    // it cannot fail half-way for them on SQLite).
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;
    virtual bool inTransaction() const = 0;

    // An empty database (no tables of any kind): one `create` may fill.
    virtual bool isEmpty() = 0;
    virtual SchemaMarks marks() = 0;
    // Marks the database as a contact database of that schema (inside the
    // transaction that made it so).
    virtual void setMarks(int version) = 0;
    // Inside a transaction: waits until no other connection changes the
    // schema, and keeps them waiting until this transaction ends.
    virtual void lockSchema() = 0;
    // Set up for writing, after the marks were found good (SQLite: the log,
    // syncs and checkpoints; refuses a file it cannot write).
    virtual void startWriting() = 0;
    // A copy of the database that may be upgraded without writing to it, for
    // a reader of an older schema; or an error saying why there is none.
    virtual std::unique_ptr<Engine> upgradableCopy() = 0;
    // Record locks that die with their holder. holderMark names this
    // connection among all that hold locks; claim and unclaim take and let go
    // of a key for as long as the connection lives (PostgreSQL: an advisory
    // lock of the session; SQLite: nothing, the lock's row does it);
    // holderAlive tells whether the connection a mark names still lives (and,
    // on PostgreSQL, holds `key`).
    virtual QString holderMark() = 0;
    virtual bool claim(qint64 key) = 0;
    virtual void unclaim(qint64 key) = 0;
    virtual bool holderAlive(const QString &mark, qint64 key) = 0;
    // Whether a claim alone keeps every other connection off the key (then
    // a lock's row found after a claim is stale, and is not looked at).
    virtual bool claimsExclude() const = 0;
    // Change notices between the connections to one database. tellOthers
    // tells them that this connection wrote since it last told (PostgreSQL:
    // a NOTIFY; SQLite: nothing, the file tells). changedElsewhere says
    // whether another connection wrote since it was last asked, or this one
    // may have missed something (it was connected again).
    virtual void tellOthers() = 0;
    virtual bool changedElsewhere() = 0;
    // After rows were copied in with their own keys: the next key the
    // database assigns in `table` comes after them.
    virtual void keysCopied(std::string_view table, std::string_view column) = 0;
};

// Spells {key} and {serial} as an engine's table definitions need.
std::string spellTypes(std::string_view script, std::string_view key, std::string_view serial);

} // namespace cmhost
