// Temporary definitions, for these tests only, of the main window's
// procedures that are built elsewhere and not merged here yet. Delete this
// file once they are. The unload ends the program as the real one does when no
// restart is under way; the others record that they ran.
#include "pending_stubs.h"

#include "app/Module1.h"
#include "ui/main/frmMain.h"

namespace pending {
QStringList ran;
}

namespace ui {

void frmMain::Form_Unload(std::int16_t &)
{
    pending::ran << QStringLiteral("Form_Unload");
    m_.services.programEnd.endNow();
}
void frmMain::cmdOK_Click()
{
    pending::ran << QStringLiteral("cmdOK_Click");
}
void frmMain::cmdBrowse_Click()
{
    pending::ran << QStringLiteral("cmdBrowse_Click");
}
void frmMain::mnuAbout_Click()
{
    pending::ran << QStringLiteral("mnuAbout_Click");
}
void frmMain::mnuIntegrate_Click()
{
    pending::ran << QStringLiteral("mnuIntegrate_Click");
}
void frmMain::mnuReceived_Click()
{
    pending::ran << QStringLiteral("mnuReceived_Click");
}
void frmMain::ActEvent1_OnActUserWantsToClose(std::vector<automation::Variant> &)
{
    pending::ran << QStringLiteral("ActEvent1_OnActUserWantsToClose");
}
void frmMain::Timer1_Timer()
{
    pending::ran << QStringLiteral("Timer1_Timer");
}

} // namespace ui
