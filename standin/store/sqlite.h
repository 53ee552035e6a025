// The SQLite engine: a contact database in one file, embedded in the
// process. WAL mode with synchronous=NORMAL, its log folded in by a thread of
// its own (checkpointer.h), the file marked by its application ID and schema
// version (user_version).
#pragma once

#include "store/engine.h"

#include <QString>

#include <memory>

struct sqlite3;

namespace cmhost {

class Checkpointer;

// The application ID that marks an SQLite file as a contact database.
constexpr int applicationId = 0x434D4442; // "CMDB"

class SqliteEngine : public Engine {
public:
    // Opens an existing file (`write`: to read and write it; startWriting
    // then refuses one it may not write). `path` is its full path.
    static std::unique_ptr<SqliteEngine> open(const QString &path, bool write);
    // Makes a new, empty file (it must not exist yet).
    static std::unique_ptr<SqliteEngine> createFile(const QString &path);
    // Whether another connection has the database file open (a contact
    // manager serving it): false for a file SQLite cannot read as a database.
    static bool openElsewhere(const QString &path);
    ~SqliteEngine() override;

    Kind kind() const override { return Kind::SQLite; }
    std::unique_ptr<Statement> prepare(std::string_view sql) override;
    void execute(std::string_view script) override;
    void begin() override;
    void commit() override;
    void rollback() noexcept override;
    bool inTransaction() const override;
    bool isEmpty() override;
    SchemaMarks marks() override;
    void setMarks(int version) override;
    void lockSchema() override {} // BEGIN IMMEDIATE holds every other writer off
    void startWriting() override;
    std::unique_ptr<Engine> upgradableCopy() override;
    void keysCopied(std::string_view, std::string_view) override {}
    // Locks across processes on one machine: a holder is named by the
    // machine, its boot, its process ID and the process's start time (so a
    // process ID used again is not taken for the holder), and the engine
    // within the process.
    QString holderMark() override { return mark_; }
    bool claim(qint64) override { return true; }
    bool claimsExclude() const override { return false; }
    void unclaim(qint64) override {}
    bool holderAlive(const QString &mark, qint64 key) override;
    void tellOthers() override {}
    bool changedElsewhere() override;

private:
    SqliteEngine(sqlite3 *db, QString path);
    void plain(const char *sql);
    sqlite3 *db_;
    QString path_;
    std::unique_ptr<Checkpointer> checkpointer_;
    QString mark_;
    qint64 dataVersion_ = -1;
};

// A failure of SQLite as a StoreError of the right kind: `what`, a colon and
// SQLite's message.
[[noreturn]] void failSqlite(sqlite3 *db, const std::string &what);

} // namespace cmhost
