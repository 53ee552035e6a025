// Inside the store: the write-ahead log folded into the database file on a
// thread of its own.
#pragma once

#include <sqlite3.h>

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace cmhost {

// Folds the write-ahead log into the database file on a thread and a
// connection of its own, so that no call waits for it. SQLite would otherwise
// do it on the commit that takes the log past its threshold (about every 400
// history records), with two syncs on that call. Passive: it copies what is
// committed and never blocks the writer; what it cannot copy yet waits for
// the next round. Durability does not depend on it: a commit is in the log
// before its call returns.
class Checkpointer {
public:
    // The log's size, in pages, that starts a round (SQLite's own default).
    static constexpr int threshold = 1000;

    explicit Checkpointer(const QString &path);
    ~Checkpointer();
    bool running() const { return db_ != nullptr; }

    // Called by the writer after each commit with the log's size in pages.
    void committed(int pages);

private:
    void loop();

    sqlite3 *db_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool due_ = false;
    bool stop_ = false;
};

} // namespace cmhost
