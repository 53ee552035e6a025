// The program's command line: --help and --version, Qt's own options, and
// nothing else (the program is started from the desktop's menu or the
// contact manager's add-on command, and asks the rest in its window).
#pragma once

#include <QString>
#include <QStringList>

namespace app {

struct CommandLine {
    enum class Action {
        Run,     // start the program
        Help,    // print `text` on standard output, exit code 0
        Version, // the same
        Refused, // print `text` on standard error, exit code 2
    };
    Action action = Action::Run;
    QString text;
    int exitCode = 0;
};

// Reads the words after the program's name. Qt's own options (-style NAME,
// -platform NAME, -reverse, ...) are the window system's, left for it.
CommandLine readCommandLine(const QStringList &args);

// What the program says, in one line, where no display is named: it ends
// with exit code 1.
QString noDisplayMessage();

} // namespace app
