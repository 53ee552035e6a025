/*
 * Classifies values read through automation and turns a failed or unusable count into -1.
 */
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
        // A numeric zero lands here, so it counts as set.
        return false;
    }
}

int recordCount(const automation::Object &records)
{
    try {
        const automation::Variant count = records.get(u"RecordCount");
        if (count.type() != automation::VarType::Int16 && count.type() != automation::VarType::Int32)
            return -1;
        return count.toInt32() >= 0 ? int(count.toInt32()) : -1;
    } catch (const automation::AutomationError &) {
        // Only automation errors become -1; any other exception reaches the caller.
        return -1;
    }
}

} // namespace history
