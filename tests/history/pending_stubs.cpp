// Window procedures that the record command's tests link against but that
// live in other parts of the program. Weak, so that the program's own
// definitions take their place wherever they are linked in.
#include "app/Module1.h"
#include "ui/main/frmMain.h"

namespace ui {

// Unloading the main window ends the program.
__attribute__((weak)) void frmMain::Form_Unload(std::int16_t &)
{
    module().services.programEnd.endNow();
}

__attribute__((weak)) void frmMain::lstActivities_Click() {}

__attribute__((weak)) void frmMain::ActEvent1_OnActUserWantsToClose(std::vector<automation::Variant> &) {}

} // namespace ui
