#include "ui/main/walkprogress.h"

#include <QLabel>
#include <QLocale>

namespace ui {

WalkProgress::WalkProgress(QWidget *window, QLabel *label)
    : elapsed([this] { return timer_.elapsed(); }), window_(window), label_(label)
{
}

QString WalkProgress::text(int done)
{
    return QStringLiteral("Recording\u2026 %1 %2 done")
        .arg(QLocale().toString(done), done == 1 ? QStringLiteral("contact") : QStringLiteral("contacts"));
}

void WalkProgress::step(int done)
{
    if (!walking_) {
        walking_ = true;
        timer_.start();
        nextPaint_ = firstShownAfterMs;
    }
    const qint64 now = elapsed();
    if (now < nextPaint_)
        return;
    nextPaint_ = now + shownEveryMs;
    label_->setText(text(done));
    label_->show();
    // Painted here and now, the whole window with it (a window uncovered
    // meanwhile would show nothing otherwise); no event is processed.
    window_->repaint();
}

void WalkProgress::end()
{
    walking_ = false;
    label_->hide();
}

} // namespace ui
