#include "look/look.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace look {

namespace {

// After this many looks that did not pay (more than paid), the longest
// pause: 1023 messages.
constexpr unsigned maxUnpaid = 10;

std::uint64_t microseconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return std::uint64_t(ts.tv_sec) * 1'000'000u + std::uint64_t(ts.tv_nsec) / 1000u;
}

} // namespace

Look::Look(std::uint64_t budgetUs, bool (*crowded)()) : budgetUs_(budgetUs), crowded_(crowded) {}

std::uint64_t Look::next()
{
    if (budgetUs_ == 0)
        return 0;
    if (skip_ > 0) {
        --skip_;
        return 0;
    }
    return crowded_ && crowded_() ? 0 : budgetUs_;
}

void Look::went(bool found, bool waitedForCore)
{
    if (found && !waitedForCore) {
        if (unpaid_ > 0)
            --unpaid_;
        return;
    }
    unpaid_ = std::min(unpaid_ + 1, maxUnpaid);
    skip_ = (1u << unpaid_) - 1;
}

int runnableIn(std::string_view loadavg)
{
    // Three load averages, then "running/threads".
    std::size_t at = 0;
    for (int field = 0; field < 3; ++field) {
        at = loadavg.find(' ', at);
        if (at == std::string_view::npos)
            return -1;
        ++at;
    }
    const std::size_t slash = loadavg.find('/', at);
    if (slash == std::string_view::npos)
        return -1;
    int running = 0;
    const auto [end, ec] = std::from_chars(loadavg.data() + at, loadavg.data() + slash, running);
    return ec == std::errc() && end == loadavg.data() + slash && running >= 0 ? running : -1;
}

namespace {

// The machine's threads running or ready to run now; -1 when unknown.
int runnableNow()
{
    const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof text);
    ::close(fd);
    return n > 0 ? runnableIn(std::string_view(text, std::size_t(n))) : -1;
}

unsigned coresOfThisProcess()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return unsigned(CPU_COUNT(&set));
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? unsigned(online) : 1;
}

} // namespace

bool machineCrowded()
{
    // Runnable threads in sixteenths, smoothed over about four samples. The
    // thread that samples is one of them; so, during a recording, is the
    // other end, looking or working, and maybe a third (its database server,
    // the window's thread): one more than the cores is no crowd yet.
    static std::atomic<std::uint64_t> sampledAt{0};
    static std::atomic<unsigned> average{0};
    static const unsigned cores = coresOfThisProcess();
    const std::uint64_t now = Look::wallUs();
    std::uint64_t last = sampledAt.load(std::memory_order_relaxed);
    if (now - last >= 10'000 && sampledAt.compare_exchange_strong(last, now, std::memory_order_relaxed)) {
        if (const int runnable = runnableNow(); runnable >= 0) {
            const unsigned before = average.load(std::memory_order_relaxed);
            average.store((before * 3 + unsigned(runnable) * 16) / 4, std::memory_order_relaxed);
        }
    }
    return average.load(std::memory_order_relaxed) > (cores + 1) * 16 + 8;
}

std::uint64_t Look::wallUs()
{
    return microseconds(CLOCK_MONOTONIC);
}

std::uint64_t Look::coreUs()
{
    return microseconds(CLOCK_THREAD_CPUTIME_ID);
}

std::uint64_t budgetUs()
{
    static const std::uint64_t budget = [] {
        const char *set = std::getenv("QUORVANE_LOOK_US");
        std::uint64_t us = defaultBudgetUs;
        if (set && *set) {
            const auto [end, ec] = std::from_chars(set, set + std::strlen(set), us);
            if (ec != std::errc() || *end != '\0' || us > maxBudgetUs)
                us = defaultBudgetUs;
        }
        return us;
    }();
    return budget;
}

} // namespace look
