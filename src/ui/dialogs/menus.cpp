// The main window's menu commands: Options > Received calls, Options >
// Integrate, Help > About (F1).
#include "app/Module1.h"
#include "ui/dialogs/frmAbout.h"
#include "ui/dialogs/frmIntegrate.h"
#include "ui/dialogs/frmSettings.h"
#include "ui/main/frmMain.h"

namespace ui {

// Modeless: the main window stays usable. A dialog already loaded is shown
// again; it is not loaded a second time.
void frmMain::mnuAbout_Click()
{
    if (!aboutDialog || !aboutDialog->isLoaded()) {
        auto *about = new frmAbout(m_, ui_.widget());
        aboutDialog = about;
        about->Form_Load();
    }
    aboutDialog->show();
    aboutDialog->raise();
    aboutDialog->activateWindow();
}

// Modal: the main window waits until the dialog has unloaded.
void frmMain::mnuIntegrate_Click()
{
    frmIntegrate dialog(m_, ui_.widget());
    dialog.Form_Load();
    if (dialog.isLoaded())
        dialog.exec();
}

void frmMain::mnuReceived_Click()
{
    frmSettings dialog(m_, ui_.widget());
    dialog.Form_Load();
    if (dialog.isLoaded())
        dialog.exec();
}

} // namespace ui
