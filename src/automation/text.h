// UTF-16 text helpers of the automation core (standard library only).
#pragma once

#include <string>
#include <string_view>

namespace automation {

std::string toUtf8(std::u16string_view text);
std::u16string fromUtf8(std::string_view text);

} // namespace automation
