// The cmhost command line: create, serve, ctl, show.
#pragma once

#include <QStringList>

namespace cmhost {

// Runs one command line (without the program name); returns the exit code:
// 0 done, 1 failed, 2 bad usage. Messages go to standard error, output to
// standard output.
int run(const QStringList &args);

} // namespace cmhost
