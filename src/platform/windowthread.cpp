/*
 * Runs a callable on the application object's thread, directly or through a blocking queued call,
 * and brings its exception back to the asking thread.
 */
#include "platform/windowthread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <exception>

namespace platform {

bool onTheWindowThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void onWindowThread(const std::function<void()> &f)
{
    // A blocking queued call to the caller's own thread would deadlock, so this case must stay
    // first.
    if (onTheWindowThread()) {
        f();
        return;
    }
    std::exception_ptr thrown;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            // Kept here because an exception must not unwind through Qt's event loop.
            try {
                f();
            } catch (...) {
                thrown = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (thrown)
        std::rethrow_exception(thrown);
}

int WindowThreadMessageBox::show(const QString &prompt, Buttons buttons, const QString &title)
{
    int pressed = 0;
    onWindowThread([&] { pressed = box_.show(prompt, buttons, title); });
    return pressed;
}

} // namespace platform
