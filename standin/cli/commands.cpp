// cmhost's commands, in the order its help lists them. A command is a file of
// its own that makes its entry (name, forms, help texts, options, what it
// runs); adding one is a line here.
#include "cli/command.h"

namespace cmhost {

Command createCommand();
Command serveCommand();
Command ctlCommand();
Command showCommand();
Command importCommand();
Command exportCommand();
Command recordingsCommand();
Command undoCommand();
Command copyCommand();

const QList<Command> &commands()
{
    static const QList<Command> all{
        createCommand(),
        serveCommand(),
        ctlCommand(),
        showCommand(),
        importCommand(),
        exportCommand(),
        recordingsCommand(),
        undoCommand(),
        copyCommand(),
    };
    return all;
}

} // namespace cmhost
