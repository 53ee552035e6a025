/*
 * Shows how far a long walk over contacts has come, with a count, a bar and a time estimate at
 * fixed places in the window's client area. start() fills the widgets through show() and then
 * makes them visible, later calls of show() only renew their contents, and end() hides them. A
 * negative total or time stands for not known.
 */
#include "ui/main/walkpanel.h"

#include "ui/main/mainwindowwidget.h"

#include <QLabel>
#include <QLocale>
#include <QProgressBar>

namespace ui {

namespace {

// In twips, as the window's controls: below the record-target frame, left of the buttons.
constexpr int left = 480, width = 2880;

QLabel *panelLabel(QWidget *client, const char *name, int top)
{
    using W = MainWindowWidget;
    auto *l = new QLabel(client);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(W::px(left), W::px(top), W::px(width), W::px(255));
    l->setTextFormat(Qt::PlainText);
    l->hide();
    return l;
}

QString plural(qint64 n, const char *one, const char *many)
{
    return QLocale().toString(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

} // namespace

WalkPanel::WalkPanel(QWidget *client)
{
    using W = MainWindowWidget;
    count_ = panelLabel(client, "walkCount", 4470);
    bar_ = new QProgressBar(client);
    bar_->setObjectName(QStringLiteral("walkProgress"));
    bar_->setGeometry(W::px(left), W::px(4755), W::px(width), W::px(225));
    bar_->setTextVisible(false);
    bar_->setAccessibleName(QStringLiteral("Recording progress"));
    bar_->hide();
    timeLeft_ = panelLabel(client, "walkTimeLeft", 5010);
}

QString WalkPanel::countText(int done, int total)
{
    if (total < 0)
        return plural(done, "contact", "contacts");
    return QLocale().toString(done) + QStringLiteral(" of ") + plural(total, "contact", "contacts");
}

QString WalkPanel::timeLeftText(qint64 msLeft)
{
    if (msLeft < 0)
        return QString();
    // Rounds up: 59,001 ms makes 60 seconds and so reads as 1 minute.
    const qint64 seconds = (msLeft + 999) / 1000;
    QString left;
    if (seconds < 60) {
        left = plural(std::max<qint64>(seconds, 1), "second", "seconds");
    } else if (seconds < 3600 - 30) {
        // The limit is 3570 seconds because minutes are rounded: 3569 gives 3599 / 60 = 59
        // minutes, while 3570 would give 60 and so goes on to read as 1 hour.
        left = plural((seconds + 30) / 60, "minute", "minutes");
    } else {
        const qint64 minutes = (seconds + 30) / 60;
        left = plural(minutes / 60, "hour", "hours");
        if (minutes % 60 != 0)
            left += QLatin1Char(' ') + plural(minutes % 60, "minute", "minutes");
    }
    return QStringLiteral("About ") + left + QStringLiteral(" left");
}

void WalkPanel::start(int total)
{
    show(0, total, -1);
    count_->show();
    bar_->show();
    timeLeft_->show();
}

void WalkPanel::show(int done, int total, qint64 msLeft)
{
    count_->setText(countText(done, total));
    if (total < 0) {
        bar_->setRange(0, 0); // busy: no end to show
    } else {
        // A total of 0 would make the range 0 to 0, which Qt draws as a busy bar, so the end is at
        // least 1. QProgressBar ignores a value outside its range, hence the cap on done.
        bar_->setRange(0, std::max(total, 1));
        bar_->setValue(std::min(done, std::max(total, 1)));
    }
    timeLeft_->setText(timeLeftText(msLeft));
}

void WalkPanel::end()
{
    count_->hide();
    bar_->hide();
    timeLeft_->hide();
}

} // namespace ui
