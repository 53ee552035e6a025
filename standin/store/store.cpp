// Opening a database file: checks that it is a contact database of a schema
// this program reads, and sets up a writer (log, syncs, checkpoints).
#include "store/checkpointer.h"
#include "store/schema.h"
#include "store/sql.h"

#include <QFileInfo>

namespace cmhost {

Store::Store(sqlite3 *db, QString path) : db_(db), path_(std::move(path)) {}

Store::~Store()
{
    // The thread goes first: the writer's close folds in the whole log and
    // removes it, which it can only do as the last connection.
    checkpointer_.reset();
    statements_.clear();
    sqlite3_close_v2(db_);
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
        // SQLite opens a file it may not write read-only without a word, and
        // another process's transaction would only show at the first write:
        // a contact manager that cannot write refuses the file at once.
        if (sqlite3_db_readonly(db, "main") == 1)
            throw StoreError(full.toStdString() + " is read-only: cmhost needs to write to it");
        if (sqlite3_exec(db, "BEGIN IMMEDIATE; ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK) {
            const int code = sqlite3_errcode(db) & 0xff;
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
                throw StoreError(full.toStdString() + " is locked by another process");
            throw StoreError("cannot write to " + full.toStdString() + ": " + sqlite3_errmsg(db));
        }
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

} // namespace cmhost
