// The add-on commands on the window's toolbar and in its Tools menu, read from
// the database as programs place and remove them, and starting one as the
// contact manager launches an add-on: its program, in its folder.
#pragma once

#include "model/host.h"

#include <QObject>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QToolBar;

namespace cmhost {

class AddOnCommands : public QObject {
    Q_OBJECT
public:
    // Fills `toolBar` and `toolsMenu` at each reload().
    AddOnCommands(std::shared_ptr<Host> host, QToolBar *toolBar, QMenu *toolsMenu, QObject *parent = nullptr);

    // Reads the commands and their places anew.
    void reload();

    // Where a command that cannot start is reported.
    std::function<void(const QString &message)> report;

signals:
    // A command's program was started.
    void started(const QString &name);
    // Something the user should know that needs no answer (an icon that
    // cannot be read).
    void notice(const QString &message);

private:
    QAction *actionFor(const AuxCommand &command, QObject *owner);
    void choose(const AuxCommand &command);

    std::shared_ptr<Host> host_;
    QToolBar *toolBar_;
    QMenu *toolsMenu_;
    QAction *noneItem_;
    QList<QAction *> actions_;
};

// A command's caption as a user reads it (its name when it has none).
QString captionOf(const AuxCommand &command);

// Starts the command's program with its folder as the working folder (the
// program's own folder when the command names none, or one that is gone).
// Returns "" when it started, otherwise what went wrong, for the user.
QString launch(const AuxCommand &command);

} // namespace cmhost
