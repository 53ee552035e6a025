// The contact fields the database keeps, by the field IDs the contact manager
// gives them.
#pragma once

namespace cmhost {

// Contact field IDs the stand-in keeps.
namespace field {
constexpr int UniqueId = 1;
constexpr int RecordManager = 6;
constexpr int Company = 25;
constexpr int Name = 26;
constexpr int LastMeeting = 41;
constexpr int LastReach = 42;
constexpr int LastAttempt = 43;
constexpr int LetterDate = 44;
constexpr int ContactType = 125;
bool isContactField(int id);
bool isDateField(int id);
} // namespace field

} // namespace cmhost
