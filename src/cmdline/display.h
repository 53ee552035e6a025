// Where a desktop program can show its windows, and a start of Qt's GUI that
// ends in one line and exit code 1 where it cannot, in place of Qt's report
// and an abort.
#pragma once

#include <QString>

namespace cmdline {

// The display Qt will open: the platform QT_QPA_PLATFORM names ("offscreen"),
// WAYLAND_DISPLAY's or DISPLAY's; "" when none is named.
QString namedDisplay();

// While it lives, a failure of Qt's GUI to start (no platform plugin could
// open the display) ends the process with exit code 1 after one line on
// standard error: "PROGRAM: cannot open the display NAME (REASON); HINT".
// What Qt says meanwhile is held back, and shown when the guard ends. Made
// just before the QApplication, ended just after it.
class DisplayGuard {
public:
    DisplayGuard(const QString &program, const QString &hint);
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard &) = delete;
    DisplayGuard &operator=(const DisplayGuard &) = delete;
};

} // namespace cmdline
