#include "ui/dialogs/frmIntegrate.h"

#include "app/Module1.h"
#include "automation/error.h"
#include "automation/qt/convert.h"
#include "platform/datafiles.h"
#include "ui/main/frmMain.h"

#include <QDir>
#include <QGroupBox>
#include <QIcon>
#include <QPushButton>

namespace ui {

using automation::I2;
using automation::Text;
using automation::Variant;
using platform::MessageBox;

namespace {
// The value compared with a number, as the contact manager's answers are.
bool equalsNumber(const Variant &value, std::int32_t number)
{
    return value.toInt32() == number;
}
} // namespace

frmIntegrate::frmIntegrate(app::Module1 &module, QWidget *parent) : DialogBase(module, parent, 6210, 1965)
{
    setObjectName(QStringLiteral("frmIntegrate"));
    setWindowIcon(QIcon(QStringLiteral(":/quorvane.png")));

    Frame2 = placed(new QGroupBox(this), "Frame2", twipsRect(240, 240, 4215, 1455));
    cmdIcon = makeButton(Frame2, "cmdIcon", twipsRect(480, 360, 3375, 375));
    cmdMenu = makeButton(Frame2, "cmdMenu", twipsRect(480, 840, 3375, 375));
    cmdOK = makeButton(this, "cmdOK", twipsRect(4800, 360, 1075, 375));
    cmdCancel = makeButton(this, "cmdCancel", twipsRect(4800, 840, 1075, 375));

    onClick(cmdIcon, [this] { cmdIcon_Click(); });
    onClick(cmdMenu, [this] { cmdMenu_Click(); });
    onClick(cmdOK, [this] { cmdOK_Click(); });
    onClick(cmdCancel, [this] { cmdCancel_Click(); });
}

std::u16string frmIntegrate::name() const
{
    return automation::us(m_.title());
}

QString frmIntegrate::commandPath() const
{
    // The running executable's own file name: "<name>.exe" on Windows, the
    // bare name elsewhere.
    QString path = m_.services.facts.folder() + QDir::separator() + m_.services.facts.executableName();
#ifdef Q_OS_WIN
    path += QStringLiteral(".exe");
#endif
    return path;
}

QString frmIntegrate::iconPath() const
{
    // The icon file is one of the program's own files, where it installs
    // them (not in bin/, which holds executables only).
    const QString name = m_.services.facts.executableName();
    return platform::dataFile(m_.services.facts.folder(), name, name + QStringLiteral(".ico"));
}

void frmIntegrate::Form_Load()
{
    setWindowTitle(m_.text(22));
    Frame2->setTitle(m_.text(51) + QStringLiteral(" :"));
    cmdOK->setText(m_.text(54));
    cmdCancel->setText(m_.text(2));

    // A command object held from an earlier load is released by the replacement.
    objAuxCmds = m_.factory.create(u"ACTOLE.AUXCMDS");

    if (equalsNumber(objAuxCmds.call(u"AuxCommandExistsInToolbar", I2(1), Text(name())), 1)) {
        blnInToolbar = automation::True16;
        cmdIcon->setText(m_.text(52));
    } else {
        blnInToolbar = automation::False16;
        cmdIcon->setText(m_.text(53));
    }
    if (equalsNumber(objAuxCmds.call(u"AuxCommandExistsInToolsMenu", I2(1), Text(name())), 1)) {
        blnInMenu = automation::True16;
        cmdMenu->setText(m_.text(55));
    } else {
        blnInMenu = automation::False16;
        cmdMenu->setText(m_.text(56));
    }
}

void frmIntegrate::changePlacement(std::int16_t present, std::u16string_view remove, std::u16string_view add,
                                   bool registeredTestIsBoolean)
{
    // An unregistered command is registered first (compared with the number
    // 0 or with False: a numeric 0 and a Boolean False both mean "not registered").
    const Variant registered = objAuxCmds.call(u"AuxCommandExists", Text(name()));
    const bool unregistered = registeredTestIsBoolean ? !registered.toTruth() : equalsNumber(registered, 0);
    if (unregistered)
        RegisterCommand();

    const std::u16string_view operation = present != automation::False16 ? remove : add;
    // Placement 1 and placement 2. Each must succeed: a failure of one is not
    // made good by a result of the other (their sum could come to 0).
    const std::int32_t first = objAuxCmds.call(operation, I2(1), Text(name())).toInt32();
    lngResult = first;
    const std::int32_t second = objAuxCmds.call(operation, I2(2), Text(name())).toInt32();
    lngResult = first != 0 ? first : second;

    if (lngResult != 0)
        ReportFailure();
    else
        AskRestart();
}

void frmIntegrate::cmdIcon_Click()
{
    changePlacement(blnInToolbar, u"RemoveAuxCommandFromToolbar", u"AddAuxCommandToToolbar", false);
}

void frmIntegrate::cmdMenu_Click()
{
    changePlacement(blnInMenu, u"RemoveAuxCommandFromToolsMenu", u"AddAuxCommandToToolsMenu", true);
}

void frmIntegrate::RegisterCommand()
{
    const QString folder = m_.services.facts.folder();
    const QString icon = iconPath();
    lngResult = objAuxCmds
                    .call(u"AddAuxCommand", Text(name()), Text(automation::us(commandPath())),
                          Text(automation::us(folder)), Text(name()),
                          Text(automation::us(m_.text(60) + QStringLiteral(" ") + m_.title())),
                          Text(automation::us(icon)), Text(automation::us(icon)), I2(1))
                    .toInt32();
    // The add or remove that follows is attempted in either case.
    if (lngResult != 0)
        ReportFailure();
}

void frmIntegrate::ReportFailure()
{
    m_.services.messageBox.show(m_.text(59), MessageBox::Buttons::Ok, m_.title());
}

void frmIntegrate::AskRestart()
{
    intAnswer = static_cast<std::int16_t>(m_.services.messageBox.show(
        m_.text(57) + QStringLiteral("\r\n") + m_.text(58), MessageBox::Buttons::YesNo, m_.title()));
    // Whatever the answer: the flags and the buttons show what the contact
    // manager reports now.
    Form_Load();
    if (intAnswer != MessageBox::IdYes)
        return;
    m_.blnRestartAct = automation::True16;
    Unload();
    if (!m_.frmMain)
        automation::raise(automation::err::ObjectNotSet);
    // The main window stays loaded: its unload routine runs as a plain call
    // and, with the restart flag set, restarts the contact manager.
    std::int16_t Cancel = 0;
    m_.frmMain->Form_Unload(Cancel);
}

void frmIntegrate::Form_Unload()
{
    if (blnInToolbar == automation::False16 && blnInMenu == automation::False16) {
        if (equalsNumber(objAuxCmds.call(u"AuxCommandExists", Text(name())), 1))
            objAuxCmds.call(u"DeleteAuxCommand", Text(name()));
    }
    objAuxCmds.release();
}

void frmIntegrate::cmdOK_Click()
{
    Unload();
}

void frmIntegrate::cmdCancel_Click()
{
    Unload();
}

} // namespace ui
