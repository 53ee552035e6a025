#include "store/store.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace cmhost {

namespace field {
bool isContactField(int id)
{
    switch (id) {
    case UniqueId:
    case RecordManager:
    case Company:
    case Name:
    case LastMeeting:
    case LastReach:
    case LastAttempt:
    case LetterDate:
    case ContactType:
        return true;
    default:
        return false;
    }
}
bool isDateField(int id)
{
    return id >= LastMeeting && id <= LetterDate;
}
} // namespace field

namespace {

constexpr int applicationId = 0x434D4442; // "CMDB"

const char *const schemaSql = R"sql(
CREATE TABLE contacts(
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL DEFAULT '',
  company TEXT NOT NULL DEFAULT '',
  manager TEXT NOT NULL DEFAULT '',
  contact_type TEXT NOT NULL DEFAULT '',
  last_meeting TEXT NOT NULL DEFAULT '',
  last_reach TEXT NOT NULL DEFAULT '',
  last_attempt TEXT NOT NULL DEFAULT '',
  letter_date TEXT NOT NULL DEFAULT '');
CREATE TABLE users(
  position INTEGER PRIMARY KEY,
  contact_id TEXT NOT NULL UNIQUE REFERENCES contacts(id),
  name TEXT NOT NULL);
CREATE TABLE history(
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  type TEXT NOT NULL,
  regarding TEXT NOT NULL,
  date_text TEXT NOT NULL,
  contact_id TEXT NOT NULL REFERENCES contacts(id),
  manager TEXT NOT NULL,
  moment TEXT NOT NULL,
  recorded TEXT NOT NULL);
CREATE INDEX history_contact ON history(contact_id);
CREATE TABLE attachments(
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  contact_id TEXT NOT NULL REFERENCES contacts(id),
  path TEXT NOT NULL,
  name TEXT NOT NULL,
  size INTEGER NOT NULL,
  attached TEXT NOT NULL);
CREATE TABLE aux_commands(
  name TEXT PRIMARY KEY,
  command TEXT NOT NULL,
  folder TEXT NOT NULL,
  caption TEXT NOT NULL,
  tooltip TEXT NOT NULL,
  icon TEXT NOT NULL,
  large_icon TEXT NOT NULL,
  flags INTEGER NOT NULL);
CREATE TABLE aux_placements(
  name TEXT NOT NULL REFERENCES aux_commands(name) ON DELETE CASCADE,
  place TEXT NOT NULL CHECK(place IN ('toolbar', 'menu')),
  which INTEGER NOT NULL,
  PRIMARY KEY(name, place, which));
)sql";

// Field ID -> the statements that read and write it (fixed texts, never built
// from input).
struct FieldSql {
    int id;
    const char *select;
    const char *update;
};
const FieldSql fieldSql[] = {
    {field::UniqueId, "SELECT id FROM contacts WHERE id = ?1", nullptr},
    {field::RecordManager, "SELECT manager FROM contacts WHERE id = ?1",
     "UPDATE contacts SET manager = ?2 WHERE id = ?1"},
    {field::Company, "SELECT company FROM contacts WHERE id = ?1",
     "UPDATE contacts SET company = ?2 WHERE id = ?1"},
    {field::Name, "SELECT name FROM contacts WHERE id = ?1", "UPDATE contacts SET name = ?2 WHERE id = ?1"},
    {field::LastMeeting, "SELECT last_meeting FROM contacts WHERE id = ?1",
     "UPDATE contacts SET last_meeting = ?2 WHERE id = ?1"},
    {field::LastReach, "SELECT last_reach FROM contacts WHERE id = ?1",
     "UPDATE contacts SET last_reach = ?2 WHERE id = ?1"},
    {field::LastAttempt, "SELECT last_attempt FROM contacts WHERE id = ?1",
     "UPDATE contacts SET last_attempt = ?2 WHERE id = ?1"},
    {field::LetterDate, "SELECT letter_date FROM contacts WHERE id = ?1",
     "UPDATE contacts SET letter_date = ?2 WHERE id = ?1"},
    {field::ContactType, "SELECT contact_type FROM contacts WHERE id = ?1",
     "UPDATE contacts SET contact_type = ?2 WHERE id = ?1"},
};
const FieldSql *sqlFor(int id)
{
    for (const auto &f : fieldSql)
        if (f.id == id)
            return &f;
    return nullptr;
}

QString nowIso()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

// Deterministic, opaque contact IDs: 12 letters and digits in two groups of six.
QString makeId(quint64 n)
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    quint64 z = n + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    QString id;
    for (int i = 0; i < 12; ++i) {
        id.append(QLatin1Char(alphabet[z & 31]));
        z >>= 5;
        if (i == 5)
            id.append(QLatin1Char('-'));
    }
    return id.left(13);
}

const char *const firstNames[] = {"Alice", "Bruno",  "Chloé", "Dmitri", "Elena",  "Farid", "Grace",
                                  "Hugo",  "Ingrid", "Jonas", "Keiko",  "Liam",   "Maya",  "Nils",
                                  "Olga",  "Pablo",  "Quinn", "Rosa",   "Samuel", "Tara",  "Ugo"};
const char *const lastNames[] = {"Martin", "Okafor",  "Lindqvist", "Dubois",  "Novak",   "García", "Hughes",
                                 "Kowal",  "Ferrari", "Nakamura",  "Schmidt", "Brennan", "Moreau", "Silva",
                                 "Larsen", "Petrov",  "Walsh",     "Yilmaz",  "Costa",   "Fischer"};
const char *const companies[] = {"Northwind Traders", "Blue Heron Ltd",  "Castellan & Co",
                                 "Delta Optics",      "Evergreen Foods", "Fjord Shipping",
                                 "Granite Works",     "Harbour Lights",  ""};

} // namespace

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

namespace {
// Resets a cached statement however the use of it ends.
template <typename S> struct Use {
    explicit Use(S &s) : s(s) {}
    ~Use() { s.reset(); }
    S &s;
};
} // namespace

// Folds the write-ahead log into the database file on a thread and a
// connection of its own, so that no call waits for it. SQLite would otherwise
// do it on the commit that takes the log past its threshold (about every 400
// history records), with two syncs on that call. Passive: it copies what is
// committed and never blocks the writer; what it cannot copy yet waits for
// the next round. Durability does not depend on it: a commit is in the log
// before its call returns.
class Store::Checkpointer {
public:
    // The log's size, in pages, that starts a round (SQLite's own default).
    static constexpr int threshold = 1000;

    explicit Checkpointer(const QString &path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(db_);
            db_ = nullptr;
            return;
        }
        // It only reads and folds in; it closes before the writer, whose close
        // folds in the rest of the log.
        thread_ = std::thread([this] { loop(); });
    }
    ~Checkpointer()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable())
            thread_.join();
        sqlite3_close_v2(db_);
    }
    bool running() const { return db_ != nullptr; }

    // Called by the writer after each commit with the log's size in pages.
    void committed(int pages)
    {
        if (pages < threshold)
            return;
        {
            std::lock_guard lock(mutex_);
            if (due_)
                return;
            due_ = true;
        }
        wake_.notify_one();
    }

private:
    void loop()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return due_ || stop_; });
            if (stop_)
                return;
            due_ = false;
            lock.unlock();
            sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lock.lock();
        }
    }

    sqlite3 *db_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool due_ = false;
    bool stop_ = false;
};

Store::Store(sqlite3 *db, QString path) : db_(db), path_(std::move(path)) {}

Store::~Store()
{
    // The thread goes first: the writer's close folds in the whole log and
    // removes it, which it can only do as the last connection.
    checkpointer_.reset();
    statements_.clear();
    sqlite3_close_v2(db_);
}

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

std::unique_ptr<Store> Store::open(const QString &path, Mode mode)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw StoreError("no such database file: " + path.toStdString());
    if (!info.isFile())
        throw StoreError("not a database file: " + path.toStdString());
    const QString full = info.canonicalFilePath();
    sqlite3 *db = nullptr;
    const int flags =
        (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(QFile::encodeName(full).constData(), &db, flags, nullptr) != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        throw StoreError("cannot open " + full.toStdString() + ": " + message);
    }
    std::unique_ptr<Store> store(new Store(db, full));
    sqlite3_busy_timeout(db, 5000);
    sqlite3_extended_result_codes(db, 1);
    int appId = 0, version = 0;
    try {
        auto &s = store->prepare("PRAGMA application_id");
        Use u(s);
        if (s.step())
            appId = int(s.integer(0));
        auto &v = store->prepare("PRAGMA user_version");
        Use w(v);
        if (v.step())
            version = int(v.integer(0));
    } catch (const StoreError &) {
        throw StoreError(full.toStdString() + " is not a contact database (not an SQLite file)");
    }
    if (appId != applicationId)
        throw StoreError(full.toStdString() + " is not a contact database");
    if (version > schemaVersion)
        throw StoreError(full.toStdString() + " was made by a newer cmhost (schema " +
                         std::to_string(version) + ")");
    if (version < 1)
        throw StoreError(full.toStdString() + " has an unknown schema version");
    if (mode == Mode::ReadWrite) {
        // WAL with synchronous=NORMAL: a commit is in the log before the call
        // returns, so it survives the process being killed (only a power cut
        // may lose the last commits, never make the file inconsistent).
        store->exec("PRAGMA journal_mode=WAL");
        store->exec("PRAGMA synchronous=NORMAL");
        store->exec("PRAGMA foreign_keys=ON");
        auto checkpointer = std::make_unique<Checkpointer>(full);
        if (checkpointer->running()) {
            sqlite3_wal_autocheckpoint(db, 0);
            sqlite3_wal_hook(
                db,
                [](void *self, sqlite3 *, const char *, int pages) {
                    static_cast<Checkpointer *>(self)->committed(pages);
                    return SQLITE_OK;
                },
                checkpointer.get());
            store->checkpointer_ = std::move(checkpointer);
        }
    }
    return store;
}

void Store::create(const QString &path, const DemoOptions &options, bool replace)
{
    if (options.contacts < 1 || options.contacts > 1000000)
        throw StoreError("the number of contacts must be between 1 and 1000000");
    if (options.users < 1 || options.users > options.contacts || options.users > 32767)
        throw StoreError("the number of users must be between 1 and the number of contacts (at most 32767)");
    const QFileInfo info(path);
    if (info.exists() && !replace)
        throw StoreError(path.toStdString() + " already exists (use --force to replace it)");
    if (info.exists() && !info.isFile())
        throw StoreError(path.toStdString() + " is not a file");
    const QDir dir = info.absoluteDir();
    if (!dir.exists())
        throw StoreError("no such folder: " + dir.path().toStdString());

    // Built beside the target under a temporary name, then renamed into place.
    const QString temp =
        dir.filePath(QStringLiteral(".%1.%2.tmp")
                         .arg(info.fileName())
                         .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
    auto removeTemp = [&] {
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(temp + QLatin1String(suffix));
    };
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(temp).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE,
                        nullptr) != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        removeTemp();
        throw StoreError("cannot create " + temp.toStdString() + ": " + message);
    }
    try {
        Store store(db, temp);
        store.exec("PRAGMA foreign_keys=ON");
        store.exec("BEGIN");
        store.exec(schemaSql);
        store.exec(("PRAGMA application_id=" + std::to_string(applicationId)).c_str());
        store.exec(("PRAGMA user_version=" + std::to_string(schemaVersion)).c_str());

        std::set<QString> used;
        std::vector<QString> ids;
        auto &insert = store.prepare("INSERT INTO contacts(seq, id, name, company, manager, contact_type, "
                                     "last_meeting, last_reach, last_attempt, letter_date) "
                                     "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
        const int nf = int(std::size(firstNames)), nl = int(std::size(lastNames)),
                  nc = int(std::size(companies));
        quint64 salt = 0;
        for (int i = 0; i < options.contacts; ++i) {
            QString id = makeId(quint64(i) + salt);
            while (used.count(id))
                id = makeId(quint64(i) + (salt += 1000003));
            used.insert(id);
            ids.push_back(id);
        }
        const QDate base(2023, 1, 2);
        for (int i = 0; i < options.contacts; ++i) {
            const QString name = QStringLiteral("%1 %2").arg(
                QString::fromUtf8(firstNames[i % nf]), QString::fromUtf8(lastNames[(i * 7 + i / nf) % nl]));
            auto dateIf = [&](bool set, int offset) {
                return set ? base.addDays((i * 37 + offset) % 540).toString(Qt::ISODate) : QString();
            };
            Use u(insert);
            insert.bind(1, qint64(i + 1))
                .bind(2, ids[std::size_t(i)])
                .bind(3, name)
                .bind(4, QString::fromUtf8(companies[(i * 5) % nc]))
                .bind(5, ids[std::size_t(i % options.users)])
                .bind(6, i < options.users ? QStringLiteral("2") : QString())
                .bind(7, dateIf(i % 4 == 1, 11))
                .bind(8, dateIf(i % 3 == 0, 23))
                .bind(9, dateIf(i % 5 == 2, 5))
                .bind(10, dateIf(i % 6 == 3, 41));
            insert.run();
        }
        auto &user = store.prepare("INSERT INTO users(position, contact_id, name) "
                                   "SELECT ?1, id, name FROM contacts WHERE id = ?2");
        for (int i = 0; i < options.users; ++i) {
            Use u(user);
            user.bind(1, qint64(i + 1)).bind(2, ids[std::size_t(i)]);
            user.run();
        }
        store.exec("COMMIT");
        store.exec("PRAGMA journal_mode=WAL");
        // ~Store closes the file; the log is folded in and removed.
    } catch (...) {
        removeTemp();
        throw;
    }
    // The log and index of a replaced database belong to its old content:
    // left beside the new file, they would be read as part of it.
    if (replace)
        for (const char *suffix : {"-wal", "-shm", "-journal"})
            QFile::remove(info.absoluteFilePath() + QLatin1String(suffix));
    if (std::rename(QFile::encodeName(temp).constData(),
                    QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        removeTemp();
        throw StoreError("cannot move the new database into place at " + path.toStdString());
    }
}

std::vector<QString> Store::contactIds()
{
    std::vector<QString> ids;
    auto &s = prepare("SELECT id FROM contacts ORDER BY seq");
    Use u(s);
    while (s.step())
        ids.push_back(s.text(0));
    return ids;
}

bool Store::hasContact(const QString &id)
{
    auto &s = prepare("SELECT 1 FROM contacts WHERE id = ?1");
    Use u(s);
    s.bind(1, id);
    return s.step();
}

std::optional<QString> Store::field(const QString &contactId, int fieldId)
{
    const FieldSql *f = sqlFor(fieldId);
    if (!f)
        throw StoreError("unknown field " + std::to_string(fieldId));
    auto &s = prepare(f->select);
    Use u(s);
    s.bind(1, contactId);
    if (!s.step())
        return std::nullopt;
    return s.text(0);
}

void Store::setFields(const QString &contactId, const std::vector<std::pair<int, QString>> &values)
{
    if (values.empty())
        return;
    transaction([&] {
        for (const auto &[id, value] : values) {
            const FieldSql *f = sqlFor(id);
            if (!f || !f->update)
                throw StoreError("field " + std::to_string(id) + " cannot be set");
            auto &s = prepare(f->update);
            Use u(s);
            s.bind(1, contactId).bind(2, value);
            s.run();
            if (sqlite3_changes(db_) != 1)
                throw StoreError("no contact with ID " + contactId.toStdString());
        }
    });
}

std::vector<ContactRow> Store::contacts()
{
    std::vector<ContactRow> rows;
    auto &s =
        prepare("SELECT id, name, company, manager, contact_type, last_meeting, last_reach, last_attempt, "
                "letter_date FROM contacts ORDER BY seq");
    Use u(s);
    while (s.step()) {
        ContactRow r;
        r.id = s.text(0);
        r.name = s.text(1);
        r.company = s.text(2);
        r.manager = s.text(3);
        r.type = s.text(4);
        for (int i = 0; i < 4; ++i)
            r.dates[std::size_t(i)] = s.text(5 + i);
        rows.push_back(std::move(r));
    }
    return rows;
}

std::vector<UserRow> Store::users()
{
    std::vector<UserRow> rows;
    auto &s = prepare("SELECT position, contact_id, name FROM users ORDER BY position");
    Use u(s);
    while (s.step())
        rows.push_back(UserRow{int(s.integer(0)), s.text(1), s.text(2)});
    return rows;
}

qint64 Store::addHistory(const HistoryRow &row)
{
    auto &s =
        prepare("INSERT INTO history(type, regarding, date_text, contact_id, manager, moment, recorded) "
                "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    Use u(s);
    s.bind(1, row.type)
        .bind(2, row.regarding)
        .bind(3, row.dateText)
        .bind(4, row.contactId)
        .bind(5, row.manager)
        .bind(6, row.when)
        .bind(7, row.recorded.isEmpty() ? nowIso() : row.recorded);
    s.run();
    return sqlite3_last_insert_rowid(db_);
}

std::vector<HistoryRow> Store::history()
{
    std::vector<HistoryRow> rows;
    auto &s = prepare("SELECT seq, type, regarding, date_text, contact_id, manager, moment, recorded "
                      "FROM history ORDER BY seq");
    Use u(s);
    while (s.step()) {
        HistoryRow r;
        r.seq = s.integer(0);
        r.type = s.text(1);
        r.regarding = s.text(2);
        r.dateText = s.text(3);
        r.contactId = s.text(4);
        r.manager = s.text(5);
        r.when = s.text(6);
        r.recorded = s.text(7);
        rows.push_back(std::move(r));
    }
    return rows;
}

qint64 Store::addAttachment(const AttachmentRow &row)
{
    auto &s =
        prepare("INSERT INTO attachments(contact_id, path, name, size, attached) VALUES(?1, ?2, ?3, ?4, ?5)");
    Use u(s);
    s.bind(1, row.contactId)
        .bind(2, row.path)
        .bind(3, row.name)
        .bind(4, row.size)
        .bind(5, row.attached.isEmpty() ? nowIso() : row.attached);
    s.run();
    return sqlite3_last_insert_rowid(db_);
}

std::vector<AttachmentRow> Store::attachments()
{
    std::vector<AttachmentRow> rows;
    auto &s = prepare("SELECT seq, contact_id, path, name, size, attached FROM attachments ORDER BY seq");
    Use u(s);
    while (s.step())
        rows.push_back(AttachmentRow{s.integer(0), s.text(1), s.text(2), s.text(3), s.integer(4), s.text(5)});
    return rows;
}

bool Store::auxExists(const QString &name)
{
    auto &s = prepare("SELECT 1 FROM aux_commands WHERE name = ?1");
    Use u(s);
    s.bind(1, name);
    return s.step();
}

void Store::putAux(const AuxCommand &c)
{
    auto &s =
        prepare("INSERT INTO aux_commands(name, command, folder, caption, tooltip, icon, large_icon, flags) "
                "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(name) DO UPDATE SET "
                "command = excluded.command, folder = excluded.folder, caption = excluded.caption, "
                "tooltip = excluded.tooltip, icon = excluded.icon, large_icon = excluded.large_icon, "
                "flags = excluded.flags");
    Use u(s);
    s.bind(1, c.name)
        .bind(2, c.command)
        .bind(3, c.folder)
        .bind(4, c.caption)
        .bind(5, c.tooltip)
        .bind(6, c.icon)
        .bind(7, c.largeIcon)
        .bind(8, qint64(c.flags));
    s.run();
}

bool Store::deleteAux(const QString &name)
{
    auto &s = prepare("DELETE FROM aux_commands WHERE name = ?1");
    Use u(s);
    s.bind(1, name);
    s.run();
    return sqlite3_changes(db_) > 0;
}

static QString placeName(Place place)
{
    return place == Place::Toolbar ? QStringLiteral("toolbar") : QStringLiteral("menu");
}

bool Store::placed(const QString &name, Place place, int which)
{
    auto &s = prepare("SELECT 1 FROM aux_placements WHERE name = ?1 AND place = ?2 AND which = ?3");
    Use u(s);
    s.bind(1, name).bind(2, placeName(place)).bind(3, qint64(which));
    return s.step();
}

void Store::setPlaced(const QString &name, Place place, int which, bool on)
{
    auto &s = on ? prepare("INSERT OR IGNORE INTO aux_placements(name, place, which) VALUES(?1, ?2, ?3)")
                 : prepare("DELETE FROM aux_placements WHERE name = ?1 AND place = ?2 AND which = ?3");
    Use u(s);
    s.bind(1, name).bind(2, placeName(place)).bind(3, qint64(which));
    s.run();
}

std::vector<AuxCommand> Store::auxCommands()
{
    std::vector<AuxCommand> rows;
    auto &s =
        prepare("SELECT name, command, folder, caption, tooltip, icon, large_icon, flags FROM aux_commands "
                "ORDER BY name");
    {
        Use u(s);
        while (s.step())
            rows.push_back(AuxCommand{s.text(0),
                                      s.text(1),
                                      s.text(2),
                                      s.text(3),
                                      s.text(4),
                                      s.text(5),
                                      s.text(6),
                                      int(s.integer(7)),
                                      {},
                                      {}});
    }
    auto &p = prepare("SELECT place, which FROM aux_placements WHERE name = ?1 ORDER BY place, which");
    for (auto &c : rows) {
        Use u(p);
        p.bind(1, c.name);
        while (p.step())
            (p.text(0) == QLatin1String("toolbar") ? c.toolbars : c.menus).append(int(p.integer(1)));
    }
    return rows;
}

} // namespace cmhost
