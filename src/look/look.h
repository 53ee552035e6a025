// The look before sleeping: right after a process has sent a message to
// another (the program its call, the contact manager its reply, the contact
// manager a statement to its database server), the answer often comes within
// microseconds, and within a couple of hundred when it writes to a database.
// Looking for it
// without sleeping saves the wake-up, which on a quiet machine (cores asleep
// between messages) costs more than the whole round trip. On a busy machine
// the same look takes the core the other end needs, and every message waits
// for the scheduler instead: there a look must not be made.
//
// So each end of a conversation keeps a Look that decides from how its own looks went: a look
// that found the message, without the process being made to wait for its core,
// paid; one that found nothing, or during which another process had the core,
// did not. Looking goes on while more looks pay than not; after looks that did
// not pay, the next ones are left out, twice as many after each (up to 1023
// messages, about a third of a second of a recording), and then one is tried
// again. And while more threads want a core than the machine has (a build
// beside the recording, several desktops on one machine), no look is made at
// all: a look that finds its message quickly still keeps the others waiting.
// A look is only ever made right after a message and for at most its budget,
// so an idle program or contact manager never spins.
#pragma once

#include <cstdint>
#include <string_view>

namespace look {

// The budget of every look in this process: QUORVANE_LOOK_US where it is set
// (0 to maxBudgetUs; 0 turns looking off), defaultBudgetUs otherwise.
inline constexpr std::uint64_t defaultBudgetUs = 200;
inline constexpr std::uint64_t maxBudgetUs = 1000;
std::uint64_t budgetUs();

// Whether more threads want a core than this process may use, and one more
// (the other end of a conversation, a third process), on average over
// the last samples of the machine's runnable threads (taken at most every
// 10 ms, shared by the whole process).
bool machineCrowded();
// The threads running or ready to run in a text of /proc/loadavg's shape
// ("0.61 2.45 2.68 3/412 12345": 3); -1 for any other text.
int runnableIn(std::string_view loadavg);

class Look {
public:
    // The most a look may take (microseconds; the process's budget unless
    // given); 0 turns looking off. `crowded` says whether the machine is too
    // busy to look at all.
    explicit Look(std::uint64_t budgetUs = look::budgetUs(), bool (*crowded)() = machineCrowded);

    // How long to look for the next message (0: sleep at once).
    std::uint64_t next();
    // How the look that next() allowed went: it found the message or not,
    // and whether the process had to wait for its core meanwhile.
    void went(bool found, bool waitedForCore);

    // Looks for a message: `take` is tried until it gives one or the look's
    // time is up; true when it gave one. Measures whether the look paid.
    template <class Take> bool lookFor(Take take);

    // Not looking before the next `skipped()` messages (for tests).
    unsigned skipped() const { return skip_; }

    // Since the process started, in microseconds: the wall clock, and the
    // time this thread has had a core.
    static std::uint64_t wallUs();
    static std::uint64_t coreUs();

private:
    std::uint64_t budgetUs_;
    bool (*crowded_)();
    unsigned unpaid_ = 0; // looks that did not pay, less those that did
    unsigned skip_ = 0;
};

template <class Take> bool Look::lookFor(Take take)
{
    const std::uint64_t budget = next();
    if (budget == 0)
        return false;
    const std::uint64_t wall = wallUs(), core = coreUs();
    bool found = false;
    std::uint64_t spent = 0;
    do {
        found = take();
        spent = wallUs() - wall;
    } while (!found && spent < budget);
    // Off its core for more than a quarter of the look (and more than a
    // scheduler's tick of noise): another process wanted the core.
    const std::uint64_t ran = coreUs() - core;
    const std::uint64_t away = spent > ran ? spent - ran : 0;
    went(found, away > 10 && away * 4 > spent);
    return found;
}

} // namespace look
