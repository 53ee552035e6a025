#include "store/fields.h"

namespace cmhost {

namespace field {
bool isContactField(int id)
{
    switch (id) {
    case UniqueId:
    case RecordManager:
    case Company:
    case Name:
    case LastMeeting:
    case LastReach:
    case LastAttempt:
    case LetterDate:
    case ContactType:
        return true;
    default:
        return false;
    }
}
bool isDateField(int id)
{
    return id >= LastMeeting && id <= LetterDate;
}
} // namespace field

} // namespace cmhost
