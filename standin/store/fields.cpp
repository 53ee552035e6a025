/*
 * Sorts contact field IDs into groups: those the database keeps, the dates among them, and the
 * ones a contact card shows, in order.
 */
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
        break;
    }
    // These fields, with Name and Company, are the ones cardFields lists; a new card field goes in
    // both places.
    switch (id) {
    case Address1:
    case Address2:
    case Address3:
    case City:
    case State:
    case PostalCode:
    case Country:
    case FirstName:
    case LastName:
    case Title:
    case Phone:
    case MobilePhone:
    case HomePhone:
    case Fax:
    case Email:
    case WebPage:
    case Notes:
        return true;
    default:
        return false;
    }
}
bool isDateField(int id)
{
    // Holds because the four date IDs run without a gap, 41 to 44.
    return id >= LastMeeting && id <= LetterDate;
}
const std::vector<int> &cardFields()
{
    static const std::vector<int> ids{
        Name,       FirstName, LastName, Company,     Title,     Address1, Address2, Address3, City, State,
        PostalCode, Country,   Phone,    MobilePhone, HomePhone, Fax,      Email,    WebPage,  Notes};
    return ids;
}
} // namespace field

} // namespace cmhost
