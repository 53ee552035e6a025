// Support of the Windows test suite: the message loop, the number of blocks
// COM's task allocator holds (BSTRs and SAFEARRAYs among them), failures as
// numbers. Its main() runs the tests in a single-threaded apartment.
#pragma once

#include "automation/variant.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace automation {
// How GoogleTest prints a Variant.
void PrintTo(const Variant &value, std::ostream *out);
} // namespace automation

namespace comtest {

// Runs the thread's message loop until `done` holds or `limitMs` passed;
// whether it held.
bool pumpUntil(const std::function<bool()> &done, unsigned limitMs = 20000);
// Dispatches the messages queued now.
void pumpPending();

// Blocks of COM's task allocator that this process holds now. Freed BSTRs
// reach the allocator only with oleaut32's BSTR cache off (OANOCACHE=1 in the
// environment when the process starts), which bstrCacheOff tells.
long allocations();
bool bstrCacheOff();

// The number of the AutomationError that `f` raises (0 when it raises none)
// and its description.
std::int32_t errorOf(const std::function<void()> &f, std::u16string *description = nullptr);

std::string utf8(std::u16string_view text);

// Whether the tests run under Wine rather than Windows.
bool underWine();

} // namespace comtest
