/*
 * Rations looks, each with a budget in microseconds, by whether earlier ones paid. next() gives
 * the budget or 0 during a pause, and went() takes the outcome, which sets the next pause.
 */
#include "automation/dbus/look.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace automation::dbus {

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

Look::Look(std::uint64_t budgetUs) : budgetUs_(budgetUs) {}

std::uint64_t Look::next()
{
    if (budgetUs_ == 0)
        return 0;
    if (skip_ > 0) {
        --skip_;
        return 0;
    }
    return budgetUs_;
}

void Look::went(bool found, bool waitedForCore)
{
    // A look that found something but waited for the core counts as unpaid.
    if (found && !waitedForCore) {
        if (unpaid_ > 0)
            --unpaid_;
        return;
    }
    unpaid_ = std::min(unpaid_ + 1, maxUnpaid);
    // Unpaid looks in a row, counted from 0, pause for 1, 3, 7 and so on.
    skip_ = (1u << unpaid_) - 1;
}

std::uint64_t Look::wallUs()
{
    return microseconds(CLOCK_MONOTONIC);
}

std::uint64_t Look::coreUs()
{
    return microseconds(CLOCK_THREAD_CPUTIME_ID);
}

namespace channel {

std::uint64_t spinMicroseconds()
{
    // Read once per process. The whole text must be a number within the limit, so "50us" gives the
    // default.
    static const std::uint64_t spin = [] {
        const char *set = std::getenv("QUORVANE_CHANNEL_SPIN_US");
        std::uint64_t us = defaultSpinUs;
        if (set && *set) {
            const auto [end, ec] = std::from_chars(set, set + std::strlen(set), us);
            if (ec != std::errc() || *end != '\0' || us > maxSpinUs)
                us = defaultSpinUs;
        }
        return us;
    }();
    return spin;
}

} // namespace channel

} // namespace automation::dbus
