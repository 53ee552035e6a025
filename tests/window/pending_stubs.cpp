// Temporary definitions, for these tests only, of the main window's
// procedures that are built elsewhere and not merged here yet: delete this
// file (and its mention in CMakeLists.txt) once they are. No test relies on
// them beyond this: the unload ends the program, as the real one does when no
// restart is under way.
#include "app/Module1.h"
#include "ui/main/frmMain.h"

namespace ui {

void frmMain::Form_Unload(std::int16_t &)
{
    m_.services.programEnd.endNow();
}
void frmMain::cmdOK_Click() {}
void frmMain::cmdBrowse_Click() {}
void frmMain::mnuAbout_Click() {}
void frmMain::mnuIntegrate_Click() {}
void frmMain::mnuReceived_Click() {}
void frmMain::ActEvent1_OnActUserWantsToClose(std::vector<automation::Variant> &) {}
void frmMain::Timer1_Timer() {}

} // namespace ui
