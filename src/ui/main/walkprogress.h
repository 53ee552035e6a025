// How far a long recording has come. The walk over a lookup or all contacts
// runs to its end without returning to the event loop (no input, timer or
// close request of the contact manager runs in the middle of it), so this
// display paints itself: once the walk has run for about half a second it
// shows the count of contacts done, a few times a second, and repaints the
// whole window with it, so that the window does not look frozen.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <functional>

class QLabel;
class QWidget;

namespace ui {

class WalkProgress {
public:
    // `window` is repainted with `label`, which shows the count.
    WalkProgress(QWidget *window, QLabel *label);

    // One more contact done (`done` in all); paints when it is time.
    void step(int done);
    // The walk is over: the count goes.
    void end();

    // The text for a count of contacts done.
    static QString text(int done);

    // Milliseconds since the walk began. Tests set a clock of their own.
    std::function<qint64()> elapsed;

    static constexpr qint64 firstShownAfterMs = 500;
    static constexpr qint64 shownEveryMs = 250;

private:
    QWidget *window_;
    QLabel *label_;
    QElapsedTimer timer_;
    bool walking_ = false;
    qint64 nextPaint_ = 0;
};

} // namespace ui
