// The stand-in's database: one SQLite file per contact database (WAL mode,
// schema versioned). Every write is committed before the call that makes it
// returns. Values are always bound, never spliced into SQL.
#pragma once

#include <QList>
#include <QString>

#include <array>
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

// Contact field IDs the stand-in keeps.
namespace field {
constexpr int UniqueId = 1;
constexpr int RecordManager = 6;
constexpr int Company = 25;
constexpr int Name = 26;
constexpr int LastMeeting = 41;
constexpr int LastReach = 42;
constexpr int LastAttempt = 43;
constexpr int LetterDate = 44;
constexpr int ContactType = 125;
bool isContactField(int id);
bool isDateField(int id);
} // namespace field

struct ContactRow {
    QString id, name, company, manager, type;
    std::array<QString, 4> dates; // fields 41..44, ISO text or empty
};

struct UserRow {
    int position = 0;
    QString id; // the user's own contact record
    QString name;
};

struct HistoryRow {
    qint64 seq = 0;
    QString type;      // field 25
    QString regarding; // field 26
    QString dateText;  // field 27, as sent
    QString contactId; // field 29
    QString manager;   // field 6
    QString when;      // the moment read from field 27, ISO 8601
    QString recorded;  // when the record was stored, ISO 8601 (UTC)
};

struct AttachmentRow {
    qint64 seq = 0;
    QString contactId, path, name;
    qint64 size = 0;
    QString attached; // ISO 8601 (UTC)
};

struct AuxCommand {
    QString name, command, folder, caption, tooltip, icon, largeIcon;
    int flags = 0;
    QList<int> toolbars, menus; // where it is placed (1, 2)
};

enum class Place { Toolbar, Menu };

struct DemoOptions {
    int contacts = 25;
    int users = 3;
};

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

    std::vector<UserRow> users();

    qint64 addHistory(const HistoryRow &row);
    std::vector<HistoryRow> history();

    qint64 addAttachment(const AttachmentRow &row);
    std::vector<AttachmentRow> attachments();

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
