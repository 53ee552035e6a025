// How the record command reads the values the contact manager returns.
#pragma once

#include "automation/variant.h"

namespace history {

// A stored field value that counts as unset: nothing, or the empty text.
// Any other value (a date, a non-empty text) is a stored date to compare.
bool isUnset(const automation::Variant &value);

} // namespace history
