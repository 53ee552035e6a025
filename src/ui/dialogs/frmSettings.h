// The settings dialog: whether a call recorded with the result "Received
// call" also advances the contact's "Last Reach" date. It reads and writes
// the per-user setting "Received Calls"/"Value" ("1" checked, "0" unchecked).
#pragma once

#include "ui/dialogs/dialog.h"

class QCheckBox;
class QFrame;
class QPushButton;
class QTabWidget;

namespace ui {

class frmSettings : public DialogBase {
    Q_OBJECT
public:
    explicit frmSettings(app::Module1 &module, QWidget *parent = nullptr);

    void Form_Load();
    void cmdOK_Click();
    void cmdCancel_Click();

    // The setting's text as read while loading.
    QString strSetting;

    QTabWidget *TabStrip1;
    QFrame *Frame1;
    QLabel *Label3;
    QLabel *Label4;
    QCheckBox *chkReceived;
    QLabel *Label1;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;

protected:
    void cancelButtonClick() override { cmdCancel_Click(); }
};

} // namespace ui
