// How the record command reads the values the contact manager returns.
#pragma once

#include "automation/variant.h"

#include <string>

namespace history {

// A stored field value that counts as unset: nothing, or the empty text.
// Any other value (a date, a non-empty text) is a stored date to compare.
bool isUnset(const automation::Variant &value);

// A returned value as text: a text as it is, nothing as the empty text, an
// integer in decimal; anything else is a type mismatch.
std::u16string textOf(const automation::Variant &value);

} // namespace history
