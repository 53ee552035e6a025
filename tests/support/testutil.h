// Small helpers shared by the test suites.
#pragma once

#include "automation/error.h"
#include "automation/qt/convert.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <QThread>

#include <cstdint>
#include <functional>

namespace testing {

// Runs `f` and returns the number of the automation error it raises (0 if
// none), with its description when asked for.
template <typename F> std::int32_t errorOf(F &&f, QString *description = nullptr)
{
    try {
        f();
    } catch (const automation::AutomationError &e) {
        if (description)
            *description = automation::qs(e.description());
        return e.number();
    }
    return 0;
}

// Runs `f` on the thread of the application's event loop and waits for it
// (at once when called there): what a test does from inside a walk, which
// runs on a thread of its own, as the user's input or the desktop's events
// reach the program there.
inline void onMainThread(const std::function<void()> &f)
{
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        f();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), f, Qt::BlockingQueuedConnection);
}

} // namespace testing
