// The activity catalogue: which history type code and which system date field
// of the contact each activity type and result stands for.
#pragma once

#include <QString>

#include <cstdint>

namespace texts {
class Procedure;
}
namespace ui {
class frmMain;
}

namespace history {

// One test of the lookup. The test runs at `label`; when it holds, the type
// code is assigned at label + 10 and the field ID at label + 20.
struct CatalogueTest {
    int label;
    std::int16_t activity; // text offset of the activity type's name
    int result;            // index of the result option that must be chosen; -1: none tested
    const char16_t *histType;
    const char16_t *sysField; // nullptr: the received-call rule decides
};

// The tests in the order they run. A received call advances "Last Reach" only
// when the user asked for it in the settings.
inline constexpr CatalogueTest catalogue[] = {
    {1910, 23, 0, u"1", u"42"},   // Call, Completed
    {1950, 23, 1, u"0", u"43"},   // Call, Attempted
    {1990, 23, 2, u"2", nullptr}, // Call, Received call
    {2080, 23, 3, u"17", u"43"},  // Call, Left message
    {2120, 24, 0, u"6", u"41"},   // Meeting, Held
    {2160, 24, 1, u"7", u""},     // Meeting, Not held
    {2200, 25, 0, u"8", u""},     // To-do, Done
    {2240, 25, 1, u"9", u""},     // To-do, Not done
    {2280, 26, -1, u"100", u""},  // Note
    {2320, 27, -1, u"5", u"44"},  // Letter
    {2360, 28, -1, u"50", u"44"}, // Fax
    {2400, 65, -1, u"16", u""},   // E-mail
};

// The field that a received call advances when the setting reads "1".
inline constexpr char16_t receivedCallField[] = u"42";

// Runs every test of the catalogue against the window's choices and assigns
// strHistType and strSysField from the test that holds (none holds for an
// attachment: both keep their values). The received-calls setting is read
// each time the received-call test holds. Steps are labelled on `p`, so a
// failure is reported by the running record command with the step reached.
void lookupActivity(ui::frmMain &form, texts::Procedure &p);

} // namespace history
