// The About dialog: title, version, the maker's copyright notice, and two
// links (the maker's web site, an e-mail to support). Modeless: the main
// window stays usable while it is open.
#pragma once

#include "ui/dialogs/dialog.h"

class QFrame;
class QPushButton;

namespace ui {

class frmAbout : public DialogBase {
    Q_OBJECT
public:
    explicit frmAbout(app::Module1 &module, QWidget *parent = nullptr);

    void Form_Load();
    void cmdOK_Click();
    void lblLink_Click();
    void lblMail_Click();

    QLabel *lblTitle;
    QLabel *lblVersion;
    QLabel *lblCopyright;
    QFrame *Line1;
    QLabel *lblDisclaimer;
    QPushButton *cmdOK;
    QLabel *lblProblem;
    ClickLabel *lblMail;
    QLabel *lblMore;
    ClickLabel *lblLink;

protected:
    void cancelButtonClick() override { cmdOK_Click(); }
};

} // namespace ui
