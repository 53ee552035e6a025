#include "store/sqlite.h"

#include "store/checkpointer.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QSysInfo>

#include <sqlite3.h>

#include <mutex>
#include <set>

namespace cmhost {

namespace {

StoreError::Kind kindOf(int code)
{
    switch (code & 0xff) {
    case SQLITE_CONSTRAINT:
        return StoreError::Kind::Constraint;
    case SQLITE_BUSY:
        // A snapshot that another writer moved past: the transaction may run
        // again. A plain busy has waited its time already.
        return code == SQLITE_BUSY_SNAPSHOT ? StoreError::Kind::Conflict : StoreError::Kind::Other;
    default:
        return StoreError::Kind::Other;
    }
}

class SqliteStatement : public Statement {
public:
    SqliteStatement(sqlite3 *db, std::string_view sql) : db_(db)
    {
        if (sqlite3_prepare_v3(db, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) !=
            SQLITE_OK)
            failSqlite(db, "cannot prepare a statement");
    }
    ~SqliteStatement() override { sqlite3_finalize(stmt_); }

    Statement &bind(int i, const QString &text) override
    {
        const QByteArray utf8 = text.toUtf8();
        check(sqlite3_bind_text(stmt_, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement &bind(int i, qint64 value) override
    {
        check(sqlite3_bind_int64(stmt_, i, value));
        return *this;
    }
    Statement &bindNull(int i) override
    {
        check(sqlite3_bind_null(stmt_, i));
        return *this;
    }
    bool step() override
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE) {
            affected_ = sqlite3_changes64(db_);
            return false;
        }
        failSqlite(db_, "database error");
    }
    qint64 affected() const override { return affected_; }
    int columnCount() const override { return sqlite3_column_count(stmt_); }
    QString columnName(int col) const override { return QString::fromUtf8(sqlite3_column_name(stmt_, col)); }
    bool isNull(int col) const override { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
    QString text(int col) const override
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, col));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(stmt_, col)) : QString();
    }
    qint64 integer(int col) const override { return sqlite3_column_int64(stmt_, col); }
    void reset() override
    {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            failSqlite(db_, "database error");
    }
    sqlite3 *db_;
    sqlite3_stmt *stmt_ = nullptr;
    qint64 affected_ = 0;
};

std::string spell(std::string_view script)
{
    return spellTypes(script, "INTEGER PRIMARY KEY", "INTEGER PRIMARY KEY AUTOINCREMENT");
}

sqlite3 *openHandle(const QString &path, int flags, const char *what)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        throw StoreError(std::string(what) + " " + path.toStdString() + ": " + message);
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_extended_result_codes(db, 1);
    return db;
}

} // namespace

void failSqlite(sqlite3 *db, const std::string &what)
{
    throw StoreError(what + ": " + sqlite3_errmsg(db), kindOf(sqlite3_extended_errcode(db)));
}

namespace {

QString readLine(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readLine()).trimmed() : QString();
}

// The kernel's boot ID: process IDs and start times count from a boot.
const QString &bootId()
{
    static const QString id = readLine(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return id;
}

// When a living process started (in clock ticks since the boot), or "" for
// none. A process that ended but is not yet reaped by its parent (a zombie,
// or one being reaped) keeps its entry, yet holds nothing: "" too.
QString startTime(qint64 pid)
{
    const QString stat = readLine(QStringLiteral("/proc/%1/stat").arg(pid));
    // The command's name, in parentheses, may hold spaces: fields count
    // from the last ')'. The state is field 3, the first after it; the start
    // time field 22, the 20th after it.
    const qsizetype close = stat.lastIndexOf(QLatin1Char(')'));
    if (close < 0)
        return {};
    const QStringList fields = stat.mid(close + 2).split(QLatin1Char(' '));
    if (fields.size() <= 19 || fields.at(0) == QLatin1String("Z") || fields.at(0) == QLatin1String("X"))
        return {};
    return fields.at(19);
}

// The marks of the engines open in this process.
std::mutex liveMutex;
std::set<QString> liveMarks;

} // namespace

SqliteEngine::SqliteEngine(sqlite3 *db, QString path) : db_(db), path_(std::move(path))
{
    const qint64 pid = QCoreApplication::applicationPid();
    mark_ = QStringLiteral("%1/%2/%3/%4/%5")
                .arg(QSysInfo::machineHostName(), bootId())
                .arg(pid)
                .arg(startTime(pid))
                .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    std::lock_guard lock(liveMutex);
    liveMarks.insert(mark_);
}

bool SqliteEngine::changedElsewhere()
{
    // Moves when another connection commits, never for this one's own.
    SqliteStatement s(db_, "PRAGMA data_version");
    const qint64 version = s.step() ? s.integer(0) : 0;
    const bool changed = dataVersion_ >= 0 && version != dataVersion_;
    dataVersion_ = version;
    return changed;
}

bool SqliteEngine::holderAlive(const QString &mark, qint64)
{
    const QStringList parts = mark.split(QLatin1Char('/'));
    if (parts.size() != 5)
        return false;
    // A holder on another machine (a file on a shared folder) cannot be
    // looked at from here: it is taken to live.
    if (parts.at(0) != QSysInfo::machineHostName())
        return true;
    if (parts.at(1) != bootId())
        return false;
    const qint64 pid = parts.at(2).toLongLong();
    if (pid == QCoreApplication::applicationPid()) {
        std::lock_guard lock(liveMutex);
        return liveMarks.count(mark) > 0;
    }
    return pid > 0 && !parts.at(3).isEmpty() && startTime(pid) == parts.at(3);
}

SqliteEngine::~SqliteEngine()
{
    {
        std::lock_guard lock(liveMutex);
        liveMarks.erase(mark_);
    }
    // The thread goes first: the writer's close folds in the whole log and
    // removes it, which it can only do as the last connection. The caller
    // has finalized its statements.
    checkpointer_.reset();
    sqlite3_close_v2(db_);
}

std::unique_ptr<SqliteEngine> SqliteEngine::open(const QString &path, bool write)
{
    return std::unique_ptr<SqliteEngine>(new SqliteEngine(
        openHandle(path, write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, "cannot open"), path));
}

std::unique_ptr<SqliteEngine> SqliteEngine::createFile(const QString &path)
{
    auto engine = std::unique_ptr<SqliteEngine>(new SqliteEngine(
        openHandle(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE, "cannot create"),
        path));
    engine->plain("PRAGMA foreign_keys=ON");
    return engine;
}

bool SqliteEngine::openElsewhere(const QString &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close_v2(db);
        return false;
    }
    // A database in WAL mode (as every served one is) lets a connection in
    // exclusive locking mode read only when no other connection has it open.
    const int r = sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; SELECT count(*) FROM sqlite_master",
                               nullptr, nullptr, nullptr);
    const int code = sqlite3_errcode(db) & 0xff;
    sqlite3_close_v2(db);
    return r != SQLITE_OK && (code == SQLITE_BUSY || code == SQLITE_LOCKED);
}

void SqliteEngine::plain(const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        throw StoreError("database error: " + text, kindOf(sqlite3_extended_errcode(db_)));
    }
}

std::unique_ptr<Statement> SqliteEngine::prepare(std::string_view sql)
{
    return std::make_unique<SqliteStatement>(db_, sql);
}

void SqliteEngine::execute(std::string_view script)
{
    plain(spell(script).c_str());
}

void SqliteEngine::begin()
{
    plain("BEGIN IMMEDIATE");
}

void SqliteEngine::commit()
{
    plain("COMMIT");
}

void SqliteEngine::rollback() noexcept
{
    if (!sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool SqliteEngine::inTransaction() const
{
    return !sqlite3_get_autocommit(db_);
}

bool SqliteEngine::isEmpty()
{
    SqliteStatement s(db_, "SELECT count(*) FROM sqlite_master");
    return s.step() && s.integer(0) == 0;
}

SchemaMarks SqliteEngine::marks()
{
    SchemaMarks m;
    try {
        SqliteStatement a(db_, "PRAGMA application_id");
        const int appId = a.step() ? int(a.integer(0)) : 0;
        SqliteStatement v(db_, "PRAGMA user_version");
        m.version = v.step() ? int(v.integer(0)) : 0;
        m.ours = appId == applicationId;
    } catch (const StoreError &) {
        throw StoreError(path_.toStdString() + " is not a contact database (not an SQLite file)");
    }
    return m;
}

void SqliteEngine::setMarks(int version)
{
    plain(("PRAGMA application_id=" + std::to_string(applicationId)).c_str());
    plain(("PRAGMA user_version=" + std::to_string(version)).c_str());
}

void SqliteEngine::startWriting()
{
    const std::string name = path_.toStdString();
    // SQLite opens a file it may not write read-only without a word, and
    // another process's transaction would only show at the first write: a
    // contact manager that cannot write refuses the file at once.
    if (sqlite3_db_readonly(db_, "main") == 1)
        throw StoreError(name + " is read-only: cmhost needs to write to it");
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE; ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const int code = sqlite3_errcode(db_) & 0xff;
        const std::string message = sqlite3_errmsg(db_);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            throw StoreError(name + " is locked by another process");
        throw StoreError("cannot write to " + name + ": " + message);
    }
    // WAL with synchronous=NORMAL: a commit is in the log before the call
    // returns, so it survives the process being killed (only a power cut may
    // lose the last commits, never make the file inconsistent).
    plain("PRAGMA journal_mode=WAL");
    plain("PRAGMA synchronous=NORMAL");
    plain("PRAGMA foreign_keys=ON");
    auto checkpointer = std::make_unique<Checkpointer>(path_);
    if (checkpointer->running()) {
        sqlite3_wal_autocheckpoint(db_, 0);
        sqlite3_wal_hook(
            db_,
            [](void *self, sqlite3 *, const char *, int pages) {
                static_cast<Checkpointer *>(self)->committed(pages);
                return SQLITE_OK;
            },
            checkpointer.get());
        checkpointer_ = std::move(checkpointer);
    }
}

std::unique_ptr<Engine> SqliteEngine::upgradableCopy()
{
    // A reader never writes the file: an older schema is upgraded in a copy
    // held in memory.
    sqlite3 *memory =
        openHandle(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, "cannot open");
    sqlite3_backup *backup = sqlite3_backup_init(memory, "main", db_, "main");
    const int rc = backup ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        const std::string message = sqlite3_errmsg(memory);
        sqlite3_close_v2(memory);
        throw StoreError("cannot read " + path_.toStdString() + ": " + message);
    }
    return std::unique_ptr<Engine>(new SqliteEngine(memory, path_));
}

} // namespace cmhost
