// The integration dialog: puts a launch command for the program on the
// contact manager's contact toolbars (an icon) and in its Tools menu (an
// item), or takes them away, through the contact manager's add-on command
// object. After each successful change it offers to restart the contact
// manager, which shows the change only after a restart.
#pragma once

#include "automation/dispatch.h"
#include "ui/dialogs/dialog.h"

#include <cstdint>
#include <string_view>

class QGroupBox;
class QPushButton;

namespace ui {

class frmIntegrate : public DialogBase {
    Q_OBJECT
public:
    explicit frmIntegrate(app::Module1 &module, QWidget *parent = nullptr);

    // --- Events ---------------------------------------------------------------
    void Form_Load();
    void cmdIcon_Click();
    void cmdMenu_Click();
    void cmdOK_Click();
    void cmdCancel_Click();
    void Form_Unload();

    // --- Procedures -----------------------------------------------------------
    void RegisterCommand();
    void ReportFailure();
    void AskRestart();

    // The command's path and icon as they are registered: the running
    // executable and the icon file beside it.
    QString commandPath() const;
    QString iconPath() const;

    // --- State ----------------------------------------------------------------
    automation::Object objAuxCmds;
    std::int16_t blnInToolbar = automation::False16;
    std::int16_t blnInMenu = automation::False16;
    std::int32_t lngResult = 0;
    std::int16_t intAnswer = 0;

    QGroupBox *Frame2;
    QPushButton *cmdIcon;
    QPushButton *cmdMenu;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;

protected:
    void formUnload() override { Form_Unload(); }
    void cancelButtonClick() override { cmdCancel_Click(); }

private:
    // Adds the command to, or removes it from, one placement (toolbar or menu).
    void changePlacement(std::int16_t present, std::u16string_view remove, std::u16string_view add,
                         bool registeredTestIsBoolean);
    std::u16string name() const;
};

} // namespace ui
