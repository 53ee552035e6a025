#include "history/values.h"

#include "automation/error.h"

namespace history {

using automation::VarType;

bool isUnset(const automation::Variant &value)
{
    switch (value.type()) {
    case VarType::Empty:
        return true;
    case VarType::Text:
    case VarType::TextRef:
        return value.asText().empty();
    default:
        return false;
    }
}

std::u16string textOf(const automation::Variant &value)
{
    switch (value.type()) {
    case VarType::Empty:
        return {};
    case VarType::Int16:
    case VarType::Int16Ref:
    case VarType::Int32: {
        const std::string digits = std::to_string(value.toInt32());
        return std::u16string(digits.begin(), digits.end());
    }
    default:
        return value.asText();
    }
}

} // namespace history
