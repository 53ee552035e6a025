// Procedures of the main window that other parts of the program define. Weak,
// so that the real definitions take their place as soon as they are linked.
#include "ui/main/frmMain.h"

namespace ui {
__attribute__((weak)) void frmMain::lstActivities_Click() {}
} // namespace ui
