// The stand-in's database: one SQLite file per contact database (WAL mode,
// schema versioned). Every write is committed before the call that makes it
// returns. Values are always bound, never spliced into SQL.
#pragma once

#include "store/fields.h"
#include "store/rows.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace cmhost {

// A failure of the database file (cannot open, not ours, I/O error, ...).
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What `Store::create` fills a new database with.
struct DemoOptions {
    int contacts = 25;
    int users = 3;
};

// An open database. Its members are defined by what they store: opening in
// store.cpp, a new database in create.cpp, then contacts.cpp, users.cpp,
// history.cpp, attachments.cpp and auxcommands.cpp; the SQL plumbing they
// share is in sql.h and checkpointer.h.
class Store {
public:
    enum class Mode { ReadWrite, ReadOnly };

    // Makes a new database with demo data. The file appears complete or not
    // at all; an existing file is refused unless `replace`.
    static void create(const QString &path, const DemoOptions &options, bool replace = false);
    static std::unique_ptr<Store> open(const QString &path, Mode mode = Mode::ReadWrite);
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    static constexpr int schemaVersion = 1;

    // The file's full path.
    const QString &path() const { return path_; }

    // Contacts, in database order.
    std::vector<QString> contactIds();
    bool hasContact(const QString &id);
    // A field's stored text ("" when empty); nothing for an unknown contact.
    std::optional<QString> field(const QString &contactId, int fieldId);
    // Sets several fields of one contact in one transaction. Field 1 cannot be set.
    void setFields(const QString &contactId, const std::vector<std::pair<int, QString>> &values);
    std::vector<ContactRow> contacts();
    // One contact's row; nothing for an unknown contact.
    std::optional<ContactRow> contact(const QString &id);

    std::vector<UserRow> users();

    qint64 addHistory(const HistoryRow &row);
    std::vector<HistoryRow> history();
    // One contact's history records, oldest first.
    std::vector<HistoryRow> historyOf(const QString &contactId);

    qint64 addAttachment(const AttachmentRow &row);
    std::vector<AttachmentRow> attachments();
    // The files attached to one contact, oldest first.
    std::vector<AttachmentRow> attachmentsOf(const QString &contactId);

    bool auxExists(const QString &name);
    void putAux(const AuxCommand &command);
    bool deleteAux(const QString &name);
    bool placed(const QString &name, Place place, int which);
    void setPlaced(const QString &name, Place place, int which, bool on);
    std::vector<AuxCommand> auxCommands();

private:
    class Statement;
    class Checkpointer;
    Store(sqlite3 *db, QString path);
    // A transaction of several statements: BEGIN IMMEDIATE ... COMMIT, rolled
    // back when `body` throws.
    template <typename F> void transaction(F &&body);
    Statement &prepare(const char *sql);
    void exec(const char *sql);
    [[noreturn]] void fail(const char *what) const;

    sqlite3 *db_;
    QString path_;
    std::map<const char *, std::unique_ptr<Statement>> statements_;
    std::unique_ptr<Checkpointer> checkpointer_;
};

} // namespace cmhost
