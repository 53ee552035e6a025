// The arguments of an automation call, checked and converted, and the
// failures of a call the objects raise alike.
#pragma once

#include "automation/variant.h"

#include <QString>

#include <cstddef>
#include <string_view>
#include <vector>

namespace cmhost {

// Exactly `n` arguments, or the call fails.
void expect(const std::vector<automation::Variant> &args, std::size_t n);
// A 16- or 32-bit integer.
int intArg(const automation::Variant &v);
QString textArg(const automation::Variant &v);
// A field ID: a number, or a text of digits.
int fieldArg(const automation::Variant &v);
[[noreturn]] void unknownField(int id);
// The stored text for a value put into a field.
QString valueForField(int id, const automation::Variant &value);
[[noreturn]] void unknownMember(std::u16string_view member);

} // namespace cmhost
