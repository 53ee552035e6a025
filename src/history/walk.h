// The record command's walk over a lookup or all contacts, as the window
// lives through it. The walk runs on a thread of its own where the contact
// manager's objects can be called from one (the program's channel needs no
// event loop): the window's thread meanwhile runs its event loop, so the
// window answers the desktop, repaints and moves, shows how far the walk has
// come, and offers Stop. Where the objects answer only on the window's thread,
// the walk runs there and lets the window's events run between two contacts.
//
// A box the walk shows goes through platform::WindowThreadMessageBox: the
// window's thread shows it while the walk waits for the answer.
#pragma once

#include <QElapsedTimer>

#include <atomic>
#include <functional>

namespace ui {
class MainWindowControls;
}

namespace history {

class Walk {
public:
    explicit Walk(ui::MainWindowControls &window) : window_(window) {}
    Walk(const Walk &) = delete;
    Walk &operator=(const Walk &) = delete;

    // Runs `body` to its end, on a thread of its own when `offThread`, and
    // returns what it threw, thrown here. `total`: the contacts to walk, or -1
    // when the contact manager cannot tell. Called on the window's thread,
    // which shows the walk (MainWindowControls::walkStarted and the rest)
    // from start to end, however it ends.
    void run(bool offThread, int total, const std::function<void()> &body);

    // --- For the body ------------------------------------------------------
    // One more contact walked (its record stored, or vetoed).
    void contactDone();
    // Whether the user (or the contact manager's close request) asked the walk
    // to stop; true marks the walk as stopped.
    bool stopHere();

    // --- For the window's thread ---------------------------------------------
    // Stop after the contact in hand. Nothing happens when no walk runs.
    void requestStop();
    bool running() const { return running_; }
    // Whether a stop was asked for (any thread may ask).
    bool stopAsked() const { return stopAsked_.load(); }
    // After run(): contacts walked, and whether a stop ended the walk.
    int walked() const { return done_.load(std::memory_order_relaxed); }
    bool stopped() const { return stopped_; }

    // Milliseconds left for `total` contacts when `done` took `elapsedMs`; -1
    // while that cannot be told (no total, nothing done yet, or less than
    // `settleMs` walked: the first contacts are slower than the rest).
    static qint64 timeLeftMs(int done, int total, qint64 elapsedMs);

    static constexpr int settleMs = 1000;
    // How often the window shows the count (and, walking on the window's
    // thread, how often the window's events run).
    static constexpr int shownEveryMs = 100;

private:
    void show();

    ui::MainWindowControls &window_;
    QElapsedTimer clock_;
    QElapsedTimer sincePumped_;
    bool offThread_ = false;
    bool running_ = false;
    bool stopped_ = false;
    int total_ = -1;
    std::atomic<int> done_{0};
    std::atomic<bool> stopAsked_{false};
};

} // namespace history
