/*
 * Turns the stored add-on commands into toolbar buttons and Tools menu entries, and starts the
 * program behind the one chosen. reload() deletes the actions of its last pass and has actionFor()
 * build new ones. A click then goes through choose() to launch(), which reports by its result: an
 * empty text means started, anything else is the message for the user. Trouble with icons or with
 * reading the commands goes out through the notice signal instead.
 */
#include "window/addoncommands.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QProcess>
#include <QToolBar>

namespace cmhost {

namespace {

// A caption in a menu or on a button: "&" is shown, not taken as an access key.
QString escaped(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

bool placedOn(const QList<int> &places)
{
    // 1 is the contact window's toolbar or menu, 2 the contact list's: the
    // one window has both.
    return places.contains(1) || places.contains(2);
}

} // namespace

QString captionOf(const AuxCommand &command)
{
    return command.caption.trimmed().isEmpty() ? command.name : command.caption;
}

QString launch(const AuxCommand &command)
{
    const QString name = captionOf(command);
    QFileInfo program(command.command);
    // A relative program is looked for in the command's folder: "run.sh" with the folder
    // "/opt/tool" becomes "/opt/tool/run.sh". Without a folder it stays relative to this process's
    // current directory.
    if (program.isRelative() && !command.folder.isEmpty())
        program = QFileInfo(QDir(command.folder), command.command);
    // The empty command needs its own test: joined to a folder it would name the folder itself,
    // which exists.
    if (command.command.trimmed().isEmpty() || !program.exists())
        return AddOnCommands::tr("“%1” cannot be started: its program %2 was not found. The program may have "
                                 "been moved or removed; add the command again from the program.")
            .arg(name, command.command.isEmpty() ? AddOnCommands::tr("(none)") : program.filePath());
    if (!program.isFile() || !program.isExecutable())
        return AddOnCommands::tr("“%1” cannot be started: %2 is not a program that can be run.")
            .arg(name, program.filePath());
    QString folder = command.folder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = program.absolutePath();
    QProcess process;
    // The absolute path keeps the lookup of the program independent of the working folder set
    // next.
    process.setProgram(program.absoluteFilePath());
    process.setWorkingDirectory(folder);
    // A detached process outlives the local QProcess. Only a failure to start is seen here, not
    // how the program ends.
    if (!process.startDetached())
        return AddOnCommands::tr("“%1” could not be started (%2): %3")
            .arg(name, program.absoluteFilePath(), process.errorString());
    return {};
}

AddOnCommands::AddOnCommands(std::shared_ptr<Host> host, QToolBar *toolBar, QMenu *toolsMenu, QObject *parent)
    : QObject(parent), host_(std::move(host)), toolBar_(toolBar), toolsMenu_(toolsMenu)
{
    // This entry is not in actions_, so reload() does not delete it and only shows or hides it.
    noneItem_ = toolsMenu_->addAction(tr("No add-on commands"));
    noneItem_->setEnabled(false);
}

QAction *AddOnCommands::actionFor(const AuxCommand &command, QObject *owner)
{
    auto *action = new QAction(escaped(captionOf(command)), owner);
    action->setObjectName(QStringLiteral("addOn:") + command.name);
    QString tip = command.tooltip.isEmpty() ? captionOf(command) : command.tooltip;
    // The small icon, and the large one where it differs.
    QIcon icon;
    // Only readable files are added, so a null icon afterwards means that neither file could be
    // used.
    for (const QString &file : {command.icon, command.largeIcon})
        if (!file.isEmpty() && QImageReader(file).canRead())
            icon.addFile(file);
    if (icon.isNull()) {
        const QString missing = command.icon.isEmpty() ? tr("(none given)") : command.icon;
        tip += QLatin1Char('\n') + tr("Its icon cannot be read: %1").arg(missing);
        emit notice(tr("The icon of “%1” cannot be read: %2").arg(captionOf(command), missing));
    }
    action->setIcon(icon);
    action->setToolTip(tip);
    action->setStatusTip(tip);
    // The command is captured by value, because the list that reload() read is gone by the time
    // the user clicks.
    connect(action, &QAction::triggered, this, [this, command] { choose(command); });
    return action;
}

void AddOnCommands::reload()
{
    // A command shown in both places has two actions, each listed here once. Removing an action
    // from the widget that lacks it does nothing.
    for (QAction *a : std::as_const(actions_)) {
        toolBar_->removeAction(a);
        toolsMenu_->removeAction(a);
        delete a;
    }
    actions_.clear();
    std::vector<AuxCommand> commands;
    // With the host closed or the read failed the list stays empty, so the old entries go and the
    // disabled one shows.
    if (host_->isOpen()) {
        try {
            commands = host_->store()->auxCommands();
        } catch (const StoreError &e) {
            emit notice(tr("The add-on commands cannot be read: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    bool inMenu = false;
    for (const AuxCommand &c : commands) {
        if (placedOn(c.toolbars)) {
            QAction *a = actionFor(c, toolBar_);
            toolBar_->addAction(a);
            actions_.append(a);
        }
        // Every command is in the Tools menu too, where the keyboard and a
        // screen reader reach it, also one placed on the toolbar alone.
        if (placedOn(c.menus) || placedOn(c.toolbars)) {
            QAction *a = actionFor(c, toolsMenu_);
            toolsMenu_->addAction(a);
            actions_.append(a);
            inMenu = true;
        }
    }
    noneItem_->setVisible(!inMenu);
    toolBar_->setVisible(!toolBar_->actions().isEmpty());
}

void AddOnCommands::choose(const AuxCommand &command)
{
    const QString problem = launch(command);
    if (problem.isEmpty()) {
        emit started(command.name);
        return;
    }
    // The callback is optional, and calling an empty std::function would throw.
    if (report)
        report(problem);
}

} // namespace cmhost
