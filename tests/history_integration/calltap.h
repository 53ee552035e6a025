// A tap on the automation objects of one contact manager: every call made
// through the objects it hands out (and the objects they return) is counted,
// and a test may act just before a given call (to stop the contact manager
// in the middle of a walk, say).
#pragma once

#include "automation/dispatch.h"
#include "automation/factory.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace testing {

struct CallTap {
    std::int64_t calls = 0;
    // Runs before each call with the call's number (from 1) and member name.
    std::function<void(std::int64_t, std::u16string_view)> before;
    // While `before` runs: the object called, by the ProgID that made it or
    // the member that returned it ("ACTOLE.DATABASE", "Contact", "NoteHistory").
    std::u16string object;

    // When set, the time spent inside the calls, in all and by member name.
    bool timing = false;
    struct Member {
        std::int64_t calls = 0;
        std::int64_t nanoseconds = 0;
    };
    std::map<std::u16string, Member, std::less<>> members;
    std::int64_t nanosecondsInCalls = 0;

    // A property read and the call on what it gives: how many travelled
    // together; with `apart` set, they are made as two calls (as a transport
    // that cannot carry them together would), for a benchmark to compare.
    std::int64_t chained = 0;
    bool apart = false;
};

// Registers with `factory` the ProgIDs of the contact manager on the session
// bus; the application and database objects go through `tap`. `transport`
// keeps the untapped providers and must outlive `factory`'s use.
void registerTappedTransport(automation::ObjectFactory &factory, automation::ObjectFactory &transport,
                             const std::shared_ptr<CallTap> &tap);

} // namespace testing
