// Small helpers shared by the test suites.
#pragma once

#include "automation/error.h"
#include "automation/qt/convert.h"

#include <QString>

#include <cstdint>

namespace testing {

// Runs `f` and returns the number of the automation error it raises (0 if
// none), with its description when asked for.
template <typename F> std::int32_t errorOf(F &&f, QString *description = nullptr)
{
    try {
        f();
    } catch (const automation::AutomationError &e) {
        if (description)
            *description = automation::qs(e.description());
        return e.number();
    }
    return 0;
}

} // namespace testing
