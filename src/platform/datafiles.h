// Where the program's own files are, beside its executable: installed, the
// executable is <prefix>/bin/NAME and its files are in <prefix>/share/NAME/
// (bin/ holds executables only); the build tree is laid out the same way
// (<build>/src/NAME, <build>/share/NAME/). On Windows they stand beside the
// executable.
#pragma once

#include <QString>

namespace platform {

// The file `file` of the program `name` whose executable is in `programFolder`.
QString dataFile(const QString &programFolder, const QString &name, const QString &file);

} // namespace platform
