/*
 * Runs the cmhost program in two ways: as short commands that are waited for, and as one server
 * kept in the background. create, ctl and show go through run, whose null result means failure;
 * serve goes through serveWith, which succeeds once the bus name is owned. The file must be
 * created before it is served, and it lives in a temporary folder that goes with the object.
 */
#include "cmhostprocess.h"

#include "automation/dbus/transport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace testing {

CmHost::CmHost(QString program)
    : program_(program.isEmpty() ? QProcessEnvironment::systemEnvironment().value(QStringLiteral("CMHOST"))
                                 : program),
      file_(dir_.filePath(QStringLiteral("contacts.cmdb")))
{
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server goes with this process, even when a failed test ends it
    // abruptly (a server left behind would keep the private bus alive).
    server_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

CmHost::~CmHost()
{
    if (running()) {
        server_.terminate();
        if (!server_.waitForFinished(5000))
            kill();
    }
}

QByteArray CmHost::run(const QStringList &args, int timeoutMs)
{
    QProcess p;
    p.start(program_, args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        lastError = QStringLiteral("cmhost %1: exit %2: %3")
                        .arg(args.join(QLatin1Char(' ')))
                        .arg(p.exitCode())
                        .arg(QString::fromUtf8(p.readAllStandardError()));
        p.kill();
        p.waitForFinished();
        return QByteArray();
    }
    QByteArray out = p.readAllStandardOutput();
    // A command that succeeds silently must not look like a failure: callers test isNull(), so a
    // null output becomes an empty, non-null one.
    return out.isNull() ? QByteArray("") : out;
}

bool CmHost::create(int contacts, int users)
{
    return !run({QStringLiteral("create"), file_, QStringLiteral("--contacts"), QString::number(contacts),
                 QStringLiteral("--users"), QString::number(users)})
                .isNull();
}

bool CmHost::serve(int timeoutMs)
{
    return serveWith({file_}, timeoutMs);
}

bool CmHost::serveWith(const QStringList &arguments, int timeoutMs)
{
    server_.start(program_, QStringList{QStringLiteral("serve")} + arguments);
    if (!server_.waitForStarted(timeoutMs)) {
        lastError = server_.errorString();
        return false;
    }
    auto *bus = QDBusConnection::sessionBus().interface();
    const QString name = QLatin1String(automation::dbus::serviceName);
    // The wait for the name gets a fresh allowance after the start, so a timeout of 20000 ms can
    // add up to nearly 40 seconds.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (bus->isServiceRegistered(name).value())
            return true;
        if (!running()) {
            lastError = QStringLiteral("cmhost serve ended with %1").arg(server_.exitCode());
            return false;
        }
        QThread::msleep(20);
    }
    lastError = QStringLiteral("the contact manager did not take its bus name");
    return false;
}

void CmHost::kill()
{
    server_.kill();
    server_.waitForFinished(10000);
}

bool CmHost::ctl(const QStringList &args)
{
    return !run(QStringList{QStringLiteral("ctl")} + args).isNull();
}

QJsonDocument CmHost::show(const QString &what)
{
    const QByteArray out = run({QStringLiteral("show"), file_, what, QStringLiteral("--json")});
    // A failed run gives a null document, whose array() is empty, so it reads like a result with
    // no rows.
    return QJsonDocument::fromJson(out);
}

} // namespace testing
