// How the record command reads the values the contact manager returns.
#pragma once

#include "automation/dispatch.h"
#include "automation/variant.h"

namespace history {

// A stored field value that counts as unset: nothing, or the empty text.
// Any other value (a date, a non-empty text) is a stored date to compare.
bool isUnset(const automation::Variant &value);

// How many contacts a record set (or a view's lookup) holds, asked once
// before a walk over it (its RecordCount); -1 when the contact manager
// cannot tell (no such member, a failure, no number). The walk goes on
// without it all the same.
int recordCount(const automation::Object &records);

} // namespace history
