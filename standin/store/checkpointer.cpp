/*
 * Runs passive checkpoints on a second SQLite connection owned by one background thread. A commit
 * that leaves the log at the threshold or above sets a flag under the mutex and wakes the loop,
 * which clears it and checkpoints. The destructor sets the stop flag, joins the thread and only
 * then closes the connection.
 */
#include "store/checkpointer.h"

#include <QFile>

#include <sqlite3.h>

namespace cmhost {

Checkpointer::Checkpointer(const QString &path)
{
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, and it still has to be closed.
        // The null left afterwards makes running() false, and no thread is started.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return;
    }
    // It only reads and folds in; it closes before the writer, whose close
    // folds in the rest of the log.
    thread_ = std::thread([this] { loop(); });
}

Checkpointer::~Checkpointer()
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

void Checkpointer::committed(int pages)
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

void Checkpointer::loop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return due_ || stop_; });
        if (stop_)
            return;
        // Cleared before the checkpoint, so a commit during it can ask for another round.
        due_ = false;
        // Unlocked while copying, so that committed() does not wait for the disk.
        lock.unlock();
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
    }
}

} // namespace cmhost
