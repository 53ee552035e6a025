// The end of the program: the contact manager's close request, the unload of
// the main window (which releases the connection objects and ends the
// program, or restarts the contact manager), and the timer that ends the
// program after a restart has begun.
#include "app/Module1.h"
#include "automation/qt/convert.h"
#include "ui/main/frmMain.h"

namespace ui {

using automation::I2;
using platform::MessageBox;

QString restartFailedPrompt(const QString &databasePath)
{
    return QStringLiteral("The contact manager has closed, but it cannot be started again: no program is "
                          "associated with \"") +
           databasePath +
           QStringLiteral("\".\r\nPlease start the contact manager and open that database "
                          "yourself.");
}

// Raised by the contact manager when its user closes it.
void frmMain::ActEvent1_OnActUserWantsToClose(std::vector<automation::Variant> & /*args*/)
{
    // The unload may close the window; keep what is needed afterwards.
    app::Module1 &m = m_;
    texts::Procedure p(reporter_, QStringLiteral("ActEvent1_OnActUserWantsToClose"), 6040);
    p.run(5970, [&] {
        p.step(5980);
        ActEvent1.callId(2);
        p.step(5990);
        // A restart is under way: its timer ends the program.
        if (m.blnRestartAct != automation::False16)
            return;
        p.step(6000);
        Unload();
        // Reached only when the unload came back after reporting a failure.
        p.step(6010);
        m.services.programEnd.endNow();
    });
}

// Runs whenever the main window unloads, and directly (with Cancel = 0) when
// the integration dialog asks for a restart of the contact manager. Cancel is
// never set: an unload always proceeds.
void frmMain::Form_Unload(std::int16_t & /*Cancel*/)
{
    QString strDBPath;
    texts::Procedure p(reporter_, QStringLiteral("Form_Unload"), 1870);
    p.run(
        1670,
        [&] {
            p.step(1680);
            if (m_.blnRestartAct != automation::False16) {
                // The path is read while the contact manager still has it open.
                p.step(1690);
                strDBPath = automation::qs(m_.objActDB.call(u"GetDatabasePath").asText());
                p.step(1700);
                m_.objActApp.call(u"Command", I2(150));
            }
            p.step(1720);
            m_.objActApp.release();
            p.step(1730);
            m_.objFields.release();
            p.step(1740);
            m_.objViews.release();
            p.step(1750);
            m_.objContact.release();
            p.step(1760);
            m_.objActDB.call(u"Close");
            p.step(1770);
            m_.objActDB.release();
            p.step(1780);
            if (m_.blnRestartAct != automation::False16) {
                // The desktop's file association starts the contact manager again
                // on the same database.
                p.step(1790);
                if (!m_.services.shell.open(strDBPath, m_.services.facts.folder()))
                    // Nothing opens the file: the contact manager, told to exit,
                    // would not come back, and the user would not know why.
                    m_.services.messageBox.show(restartFailedPrompt(strDBPath), MessageBox::Buttons::Ok,
                                                m_.services.facts.title());
                p.step(1800);
                ui_.hideWindow();
                p.step(1810);
                intTicks = 0;
                p.step(1820);
                ui_.setTimerInterval(1000);
                return;
            }
            p.step(1840);
            m_.services.programEnd.endNow();
        },
        [&](const automation::AutomationError &failure) {
            const int failedAt = p.label();
            p.step(1870);
            // A restart that failed is over: the window stays usable, and a
            // later Cancel, OK or close box ends the program rather than
            // closing and reopening the contact manager.
            m_.blnRestartAct = automation::False16;
            reporter_.report(failure, p.name(), failedAt);
        });
}

// Ticks once a second after a restart has begun; the program ends on the
// second tick, whether or not the contact manager has come back.
void frmMain::Timer1_Timer()
{
    texts::Procedure p(reporter_, QStringLiteral("Timer1_Timer"), 6100);
    p.run(6060, [&] {
        p.step(6070);
        intTicks = texts::add16(intTicks, 1);
        p.step(6080);
        if (intTicks == 2)
            m_.services.programEnd.endNow();
    });
}

} // namespace ui
