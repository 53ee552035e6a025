// The contact fields the database keeps, by the field IDs the contact manager
// gives them.
#pragma once

#include <vector>

namespace cmhost {

// Contact field IDs the stand-in keeps.
namespace field {
constexpr int UniqueId = 1;
constexpr int RecordManager = 6;
constexpr int Company = 25;
constexpr int Name = 26;
constexpr int Address1 = 27;
constexpr int Address2 = 28;
constexpr int Address3 = 29;
constexpr int City = 30;
constexpr int State = 31;
constexpr int PostalCode = 32;
constexpr int Country = 33;
constexpr int LastMeeting = 41;
constexpr int LastReach = 42;
constexpr int LastAttempt = 43;
constexpr int LetterDate = 44;
constexpr int FirstName = 78;
constexpr int LastName = 79;
// The contact manager's own numbers for what its real counterpart keeps under
// numbers we do not know.
constexpr int Title = 80;
constexpr int Phone = 81;
constexpr int MobilePhone = 82;
constexpr int HomePhone = 83;
constexpr int Fax = 84;
constexpr int Email = 85;
constexpr int WebPage = 86;
constexpr int Notes = 87;
constexpr int ContactType = 125;
bool isContactField(int id);
bool isDateField(int id);
// What a person keeps of a contact and edits (its name, company, title,
// address, phones, e-mail, web page and notes), in the order of a contact card.
const std::vector<int> &cardFields();
} // namespace field

} // namespace cmhost
