// The main window's procedures and state. Its controls are reached through
// MainWindowControls; the widget class MainWindowWidget stays a thin layout that
// forwards its events here.
//
// The procedures are spread over the folders of their subsystems:
//   ui/main      Form_Load, lstActivities_Click, the small handlers
//   ui/dialogs   Create_LinkMenuItem (the web-link file), the menu handlers
//   history      cmdOK_Click, WriteToSystemField, Attach_File, cmdBrowse_Click
//   app          ActEvent1_OnActUserWantsToClose, Form_Unload, Timer1_Timer
#pragma once

#include "automation/dispatch.h"
#include "history/walk.h"
#include "platform/windowthread.h"
#include "texts/failure.h"
#include "ui/main/controls.h"

#include <QDate>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {
class Module1;
}

namespace ui {

class frmAbout;

// What the user reads when the contact manager, told to exit for a restart,
// cannot be started again because no program opens its database file.
QString restartFailedPrompt(const QString &databasePath);

// What the user reads when a walk was stopped: `done` contacts got their
// history record (or the attachment), of `total` (-1 when the contact
// manager could not tell).
enum class WalkKind { History, Attachment };
QString walkStoppedPrompt(WalkKind kind, int done, int total);

class frmMain {
public:
    frmMain(app::Module1 &module, MainWindowControls &controls);
    ~frmMain();
    frmMain(const frmMain &) = delete;
    frmMain &operator=(const frmMain &) = delete;

    // --- Events -------------------------------------------------------------
    void Form_Load();
    void Form_Unload(std::int16_t &Cancel);
    void cmdOK_Click();
    void cmdCancel_Click();
    // Stop, while a walk runs (its button, Escape, the close box): the walk
    // ends after the contact in hand.
    void cmdStop_Click();
    void cmdBrowse_Click();
    void lstActivities_Click();
    void Label1_Click();
    void Label2_Click();
    void Label3_Click();
    void Label4_Click();
    void lblResult_Click(std::int16_t Index);
    void lblLink_Click();
    void mnuAbout_Click();
    void mnuIntegrate_Click();
    void mnuReceived_Click();
    void ActEvent1_OnActUserWantsToClose(std::vector<automation::Variant> &args);
    void Timer1_Timer();

    // --- Procedures ---------------------------------------------------------
    void WriteToSystemField();
    void Attach_File(QString &strLocation, std::int16_t &blnContact, std::int16_t &blnLookup);
    void Create_LinkMenuItem();
    // Unload Me: runs Form_Unload, then closes the window.
    void Unload();

    // --- Window-level state ---------------------------------------------------
    QString strHistType;
    QString strSysField;
    QString strContactID;
    QString strUserID;
    QString strUserName;
    QString strDateTime;
    QString strWhen;
    QString strNow;
    std::vector<std::int16_t> intFields = std::vector<std::int16_t>(5);
    std::vector<std::u16string> strValues = std::vector<std::u16string>(5);
    std::int16_t intIndex = 0;
    std::int16_t intViewType = 0;
    std::int16_t intTicks = 0;
    QString strResponse;
    automation::Object objCV;
    // The contact manager's event control placed on the window.
    automation::Object ActEvent1;
    // The About dialog while it is loaded (it is shown once, however often
    // the menu item is chosen).
    QPointer<frmAbout> aboutDialog;

    // A walk over a lookup or all contacts is under way (the window is locked).
    bool walking() const { return walk_.running(); }
    const history::Walk &walk() const { return walk_; }

    app::Module1 &module() { return m_; }
    MainWindowControls &controls() { return ui_; }
    const texts::FailureReporter &reporter() const { return reporter_; }

    // The full path of the lookup snapshot file that the contact manager
    // writes at load and reads back for the current-lookup target: in the
    // program's folder, or, when that folder is read-only (an installed
    // program), in the user's data folder (<data>/Quorvane). Fixed at the
    // first call, so the load and the record command use the same file.
    QString lookupSnapshotPath() const;

private:
    QString text(std::int16_t k) const;
    // The program's database connection opened again, on all contacts.
    void reopenDatabase();
    // The contact manager's close request, held while a walk runs, is
    // answered once the walk has stopped.
    void answerHeldCloseRequest();

    app::Module1 &m_;
    MainWindowControls &ui_;
    // The boxes of every procedure show on the window's thread, a walk's too.
    platform::WindowThreadMessageBox box_;
    texts::FailureReporter reporter_;
    history::Walk walk_;
    // DTPicker1's value while a walk runs: the walk's thread reads no control.
    QDate walkDate_;
    std::optional<std::vector<automation::Variant>> heldCloseRequest_;
    // Contacts of the walk that got their record.
    int recorded_ = 0;
    mutable QString lookupSnapshotPath_;
    // The database connection's record set was narrowed to the lookup (step 2940).
    bool contactSetIsLookup_ = false;
};

} // namespace ui
