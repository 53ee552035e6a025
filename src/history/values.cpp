#include "history/values.h"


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

} // namespace history
