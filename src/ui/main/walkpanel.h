// What the main window shows while a walk over a lookup or all contacts runs,
// under the record-target frame: how many contacts are done of how many, a
// progress bar, and the time left. Stop (cmdStop) stands in Cancel's place
// meanwhile; the window places it with its other buttons.
#pragma once

#include <QString>

class QLabel;
class QProgressBar;
class QWidget;

namespace ui {

class WalkPanel {
public:
    // Builds the panel's widgets in `client`, hidden.
    explicit WalkPanel(QWidget *client);

    // Shows the panel for `total` contacts (-1: not known): nothing done yet.
    void start(int total);
    // `done` contacts of `total`, `msLeft` milliseconds left (-1: not known).
    void show(int done, int total, qint64 msLeft);
    void end();

    // "1,234 of 10,000 contacts", or "1,234 contacts" without a total.
    static QString countText(int done, int total);
    // "About 12 seconds left", "About 3 minutes left", "About 1 hour 5
    // minutes left"; the empty text while not known.
    static QString timeLeftText(qint64 msLeft);

private:
    QLabel *count_;
    QProgressBar *bar_;
    QLabel *timeLeft_;
};

} // namespace ui
