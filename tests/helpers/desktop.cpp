/*
 * Runs a private session bus as a child process, serves the contact manager on it, and starts
 * recordings with that manager's folder and environment. The order in start() matters: the bus
 * must print its address before the manager can be pointed at it. The destructor stops them in
 * reverse.
 */
#include "desktop.h"

#include <QDBusConnection>

#include <csignal>
#include <sys/prctl.h>

namespace testing {

Desktop::Desktop()
{
    // The kernel kills the daemon when the thread that started it dies, so a crashed test leaves
    // no bus behind.
    bus_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

Desktop::~Desktop()
{
    host_.stop();
    endSession();
}

bool Desktop::start(const QString &database, const QStringList &options)
{
    bus_.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                QStringLiteral("--print-address=1")});
    if (!bus_.waitForStarted(30000)) {
        lastError = QStringLiteral("dbus-daemon: %1").arg(bus_.errorString());
        return false;
    }
    while (!bus_.canReadLine() && bus_.waitForReadyRead(30000)) {
    }
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();
    if (address_.isEmpty()) {
        lastError = QStringLiteral("dbus-daemon gave no address: %1")
                        .arg(QString::fromLocal8Bit(bus_.readAllStandardError()));
        return false;
    }
    host_.useBus(address_);
    if (!host_.serveWith(QStringList{database, QStringLiteral("--app-folder"), host_.appFolder()} +
                         options)) {
        lastError = host_.lastError;
        return false;
    }
    return true;
}

std::unique_ptr<Recording> Desktop::record(const QStringList &args)
{
    return std::make_unique<Recording>(QStringList{QStringLiteral("--folder"), host_.folder()} + args,
                                       host_.environment());
}

void Desktop::endSession()
{
    // May run twice, once by hand and again from the destructor; a bus no longer running is then
    // left alone.
    if (!address_.isEmpty())
        QDBusConnection::disconnectFromBus(address_);
    if (bus_.state() != QProcess::NotRunning) {
        bus_.kill();
        bus_.waitForFinished(10000);
    }
}

} // namespace testing
