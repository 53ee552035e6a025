#include "history/walk.h"

#include "platform/windowthread.h"
#include "ui/main/controls.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <memory>

namespace history {

void Walk::run(bool offThread, int total, const std::function<void()> &body)
{
    // A thread of its own needs the window's thread to run an event loop
    // meanwhile, which only the window's thread itself can do.
    offThread_ = offThread && QCoreApplication::instance() && platform::onTheWindowThread();
    total_ = total;
    done_ = 0;
    stopAsked_ = false;
    stopped_ = false;
    running_ = true;
    clock_.start();
    sincePumped_.start();
    window_.walkStarted(total);

    QTimer tick;
    tick.setInterval(shownEveryMs);
    QObject::connect(&tick, &QTimer::timeout, [this] { show(); });
    tick.start();

    std::exception_ptr thrown;
    auto guarded = [&] {
        try {
            body();
        } catch (...) {
            thrown = std::current_exception();
        }
    };
    if (offThread_) {
        std::unique_ptr<QThread> thread(QThread::create(guarded));
        thread->setObjectName(QStringLiteral("walk"));
        QEventLoop loop;
        QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
        thread->start();
        loop.exec();
        // Should the loop end early (the application told to quit), the
        // window's thread still serves the walk until it has ended.
        while (!thread->wait(QDeadlineTimer(shownEveryMs)))
            QCoreApplication::processEvents();
    } else {
        guarded();
    }

    tick.stop();
    show();
    running_ = false;
    window_.walkEnded();
    if (thrown)
        std::rethrow_exception(thrown);
}

void Walk::contactDone()
{
    done_.fetch_add(1, std::memory_order_relaxed);
    // On the window's thread, its events run between two contacts.
    if (!offThread_ && sincePumped_.elapsed() >= shownEveryMs) {
        sincePumped_.restart();
        QCoreApplication::processEvents();
    }
}

bool Walk::stopHere()
{
    if (!stopAsked_.load())
        return false;
    stopped_ = true;
    return true;
}

void Walk::requestStop()
{
    if (running_)
        stopAsked_ = true;
}

qint64 Walk::timeLeftMs(int done, int total, qint64 elapsedMs)
{
    if (total < 0 || done <= 0 || elapsedMs < settleMs)
        return -1;
    if (done >= total)
        return 0;
    return qint64(double(elapsedMs) * double(total - done) / double(done) + 0.5);
}

void Walk::show()
{
    const int done = walked();
    const int total = total_ < 0 ? -1 : std::max(total_, done);
    window_.walkProgress(done, total, timeLeftMs(done, total, clock_.elapsed()));
}

} // namespace history
