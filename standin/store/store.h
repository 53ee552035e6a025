// The stand-in's database: the contact manager's domain operations, written
// once over a small SQL interface (engine.h) with two engines: an SQLite file
// (embedded, the default) and a PostgreSQL server (a team's shared
// database). Every write is committed before the call that makes it returns.
// Values are always bound, never spliced into SQL.
#pragma once

#include "store/error.h"
#include "store/fields.h"
#include "store/location.h"
#include "store/rows.h"
#include "store/sql.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace cmhost {

// Who holds a contact: the user's name and their desktop.
struct LockHolder {
    QString user, desktop;
};

// How taking a record lock went.
struct HoldResult {
    bool held = false;                // this connection holds it now
    bool missing = false;             // no such contact
    std::optional<LockHolder> holder; // who holds it instead
};

// How a write of the date fields (41 to 44) goes.
enum class DateWrite {
    AsGiven,  // a person's own edit: any date, or none
    OnlyLater // automation: a date moves only to a later one (an empty text still clears it)
};

// What a database holds, to compare two: the rows of each table of the
// user's data, and a checksum of every row.
struct DatabaseSum {
    std::vector<std::pair<QString, qint64>> rows;
    QString sha256;
};

// A contact's unique ID from 60 bits: 12 letters and digits in two groups of six.
QString contactIdOf(quint64 bits);

// What `Store::create` fills a new database with.
struct DemoOptions {
    int contacts = 25;
    int users = 3;
};

// An open database. Its members are defined by what they store: opening in
// store.cpp, a new database in create.cpp, then contacts.cpp, users.cpp,
// history.cpp, attachments.cpp and auxcommands.cpp; the schema's steps are in
// migrations.cpp, the SQL plumbing in sql.h and the engines in sqlite.* and
// postgres.*.
class Store {
public:
    enum class Mode { ReadWrite, ReadOnly };

    // Makes a new database with demo data in the database `name` names (see
    // Location): a file appears complete or not at all, and an existing one
    // is refused unless `replace`; a PostgreSQL database must be empty of
    // tables, or hold a contact database that `replace` drops, all in one
    // transaction.
    static void create(const QString &name, const DemoOptions &options, bool replace = false);
    // Opens the database `name` names; an older schema is upgraded (for a
    // reader, in a copy of its own). Throws StoreError.
    static std::unique_ptr<Store> open(const QString &name, Mode mode = Mode::ReadWrite);
    // Copies the database `source` names to a new one `target` names (either
    // engine, made as `create` makes one), checked by counts and a checksum
    // of every row before it is kept; what both hold.
    static DatabaseSum copy(const QString &source, const QString &target, bool replace = false);
    // Counts and a checksum of every row of the user's data.
    DatabaseSum checksum();
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // The current schema version.
    static int schemaVersion();

    const Location &location() const { return location_; }
    // What to show for the database: a file's full path, a server's user,
    // host and database (never a password).
    const QString &path() const { return display_; }
    // Whether `name` names this database.
    bool isNamedBy(const QString &name) const;
    Engine::Kind engineKind() { return sql_.engine().kind(); }

    // Contacts, in database order.
    std::vector<QString> contactIds();
    bool hasContact(const QString &id);
    // A field's stored text ("" when empty); nothing for an unknown contact.
    std::optional<QString> field(const QString &contactId, int fieldId);
    // Sets several fields of one contact in one transaction. Field 1 cannot
    // be set. With OnlyLater, a date field keeps a later date it holds: the
    // comparison and the write are one statement, so two desktops writing
    // one contact's date at once leave the later date. With a recording, the
    // date fields it changes are kept with it (recordings.cpp).
    void setFields(const QString &contactId, const std::vector<std::pair<int, QString>> &values,
                   DateWrite dates = DateWrite::AsGiven, qint64 recording = 0);
    std::vector<ContactRow> contacts();
    // One contact's row; nothing for an unknown contact.
    std::optional<ContactRow> contact(const QString &id);

    // Contact cards (cards.cpp): the fields a person keeps, by cardFields().
    std::optional<ContactCard> card(const QString &id);
    // Every contact's card in database order, or those of `ids` in their order.
    void forEachCard(const std::function<void(const ContactCard &)> &each,
                     const std::vector<QString> *ids = nullptr);
    // Adds a contact with a new unique ID, the given fields (of cardFields())
    // and `manager` as its record manager; returns its ID.
    QString addContact(const std::vector<std::pair<int, QString>> &values, const QString &manager);
    // Adds many contacts in one transaction: `fill` calls `add` for each.
    // All or nothing: when `fill` throws, nothing is added. It may run again
    // from its start when another writer got in the way.
    using AddContact = std::function<QString(const std::vector<std::pair<int, QString>> &values)>;
    void addContacts(const QString &manager, const std::function<void(const AddContact &add)> &fill);
    // What goes with contacts when they are deleted.
    struct Belongings {
        qint64 history = 0;
        qint64 attachments = 0;
    };
    Belongings belongings(const std::vector<QString> &ids);
    // Deletes the contacts with their history records and attachments, in one
    // transaction. A user's own record is refused (StoreError), and so is an
    // unknown contact; nothing is deleted then.
    void deleteContacts(const std::vector<QString> &ids);

    std::vector<UserRow> users();

    // Recordings (recordings.cpp): each program's run that wrote history.
    qint64 beginRecording(const QString &program, const QString &user);
    void endRecording(qint64 id);
    std::vector<RecordingRow> recordings();
    std::optional<RecordingRow> recording(qint64 id);
    // Takes a recording back, in one transaction: its history records and
    // attachments go, and each date field it advanced gets its value from
    // before, except where it has changed since (listed, left as it is). A
    // recording unknown or taken back already is refused (StoreError).
    UndoResult undoRecording(qint64 id);
    // Record locks (locks.cpp), seen by every connection to the database and
    // released with the connection that holds them.
    HoldResult holdContact(const QString &id, const LockHolder &me);
    // Lets go of a contact this connection holds (nothing if it holds none).
    void releaseContact(const QString &id);
    // Who holds the contact through another connection, if anyone does.
    std::optional<LockHolder> holderOf(const QString &id);
    // Every contact held through another connection, and by whom.
    std::map<QString, LockHolder> locksElsewhere();

    // Change notices: tells the other connections that this one wrote (at
    // most once per call, whatever it wrote), and whether another one wrote
    // (or this one may have missed something) since last asked.
    void tellOthers() { sql_.engine().tellOthers(); }
    bool changedElsewhere()
    {
        if (!sql_.engine().changedElsewhere())
            return false;
        keys_.clear(); // contacts may have been deleted and made again
        return true;
    }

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

    // The SQL underneath, for what works on any table (copies, checks).
    Sql &sql() { return sql_; }

private:
    Store(std::unique_ptr<Engine> engine, Location location);
    // Checks the marks and brings the schema up to date.
    void ready(Mode mode);
    // Makes a new, empty database of the current schema where `name` says
    // and fills it, all in one transaction.
    static void makeNew(const QString &name, bool replace, const std::function<void(Store &)> &fill);
    // The demo contacts and users of a new database.
    void fillDemo(const DemoOptions &options);
    Statement &prepare(std::string_view text) { return sql_.prepare(text); }
    std::optional<qint64> contactKey(const QString &id);
    void keepLocks();
    void releaseAll() noexcept;
    template <typename F> void transaction(F &&body) { sql_.transaction(std::forward<F>(body)); }

    Sql sql_;
    Location location_;
    QString display_;
    // The contacts this connection holds, with their keys.
    std::map<QString, qint64> held_;
    // Contacts' row keys, read once (to be cleared by whatever deletes a contact).
    std::map<QString, qint64> keys_;
    QString heldMark_;
};

} // namespace cmhost
