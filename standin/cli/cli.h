// The cmhost command line: every command of commands(), read with Qt's
// parser, with the help of each.
#pragma once

#include <QStringList>

namespace cmhost {

// Runs one command line (without the program name); returns the exit code:
// 0 done, 1 failed, 2 bad usage. Messages go to standard error, output (and
// the help asked for) to standard output.
int run(const QStringList &args);

// Whether this command line serves with a window: `serve` (or a bare FILE)
// without --headless or --help, where there is a display (DISPLAY,
// WAYLAND_DISPLAY, or a Qt platform chosen by QT_QPA_PLATFORM, such as
// offscreen). The program makes a GUI application object only then.
bool servesWithWindow(const QStringList &args);

// The help `cmhost --help` prints, and `cmhost help NAME...` for a command
// or one of its actions ("" when there is no such command).
QString helpText(const QStringList &names = {});

} // namespace cmhost
