/*
 * Runs the cmhost executable as child processes: one long-lived server, and short commands that
 * are each waited for. The commands go through exec, and run turns a failure into a null array
 * plus lastError, which create, ctl and show build on. serveWith starts the server and polls the
 * bus until its name is owned. A private bus has to be chosen with useBus before the server
 * starts, since a process takes its environment at its start.
 */
#include "cmhost.h"

#include "automation/dbus/transport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>

namespace testing {

namespace {

// A cmhost started by a test goes with the test's process, even when a failed
// test ends it abruptly (a server left behind would keep the private bus alive).
void endWithThisProcess(QProcess &p)
{
    // Runs in the child between fork and exec, where only async-signal-safe calls are allowed; the
    // setting survives the exec. Linux ties the signal to the thread that started the child, so
    // that thread must outlive it.
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

} // namespace

bool hostRunning(const QString &address)
{
    // The address doubles as the connection's name, so repeated polls get the same connection back
    // instead of opening a new one each time.
    const QDBusConnection bus =
        address.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection::connectToBus(address, address);
    auto *iface = bus.isConnected() ? bus.interface() : nullptr;
    // An error reply reads as false, the same as a name without an owner.
    return iface && iface->isServiceRegistered(QString::fromLatin1(automation::dbus::serviceName)).value();
}

// file_ is built from dir_, which works because dir_ is declared before it. Only the path is set
// here; create() makes the file.
CmHost::CmHost(QString program)
    : program_(program.isEmpty() ? executable() : program), file_(dir_.filePath(QStringLiteral("demo.cmdb")))
{
    // The server's standard output goes to the test's; its errors are kept
    // for serverErrors() and passed on as they come.
    server_.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    endWithThisProcess(server_);
    QObject::connect(&server_, &QProcess::readyReadStandardError, [this] { readServerErrors(); });
}

CmHost::~CmHost()
{
    // Stopping comes first, so that the last read also picks up what the server wrote while it was
    // ending.
    stop();
    readServerErrors();
}

void CmHost::stop()
{
    if (running()) {
        server_.terminate();
        if (!server_.waitForFinished(10000))
            kill();
    }
}

void CmHost::useBus(const QString &address)
{
    // bus_ tells hostRunning where to look, while environment_ sends the processes there; both
    // must name the same bus or serveWith would wait on the wrong one.
    bus_ = address;
    environment_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    server_.setProcessEnvironment(environment_);
}

QString CmHost::executable()
{
    return qEnvironmentVariable("CMHOST");
}

int CmHost::exec(const QStringList &args, QByteArray *out, QByteArray *err, int timeoutMs)
{
    QProcess p;
    endWithThisProcess(p);
    if (!bus_.isEmpty())
        p.setProcessEnvironment(environment_);
    p.start(program_, args);
    const bool ended = p.waitForFinished(timeoutMs);
    // Also reached when the program could not be started. Output written before a timeout is still
    // handed back below, with -1 as the code.
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    if (out)
        *out = p.readAllStandardOutput();
    if (err)
        *err = p.readAllStandardError();
    return ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QByteArray CmHost::run(const QStringList &args, int timeoutMs)
{
    QByteArray out, err;
    const int code = exec(args, &out, &err, timeoutMs);
    if (code != 0) {
        lastError = QStringLiteral("cmhost %1: exit %2: %3")
                        .arg(args.join(QLatin1Char(' ')))
                        .arg(code)
                        .arg(QString::fromUtf8(err));
        return QByteArray();
    }
    // A command that succeeds without printing must not look like a failure, because callers such
    // as create() and ctl() test only for null.
    return out.isNull() ? QByteArray("") : out;
}

bool CmHost::create(int contacts, int users)
{
    return !run({QStringLiteral("create"), file_, QStringLiteral("--contacts"), QString::number(contacts),
                 QStringLiteral("--users"), QString::number(users)})
                .isNull();
}

bool CmHost::serve(const QStringList &options)
{
    return serveWith(QStringList{file_, QStringLiteral("--app-folder"), appFolder()} + options);
}

bool CmHost::serveWith(const QStringList &arguments, int timeoutMs)
{
    server_.start(program_, QStringList{QStringLiteral("serve")} + arguments);
    if (!server_.waitForStarted(timeoutMs)) {
        lastError = server_.errorString();
        return false;
    }
    // The wait for the name gets its own full timeout after the start, so with 30000 the call can
    // last nearly 60 seconds.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (hostRunning(bus_))
            return true;
        // A server that ends early is reported at once with its own errors rather than after the
        // whole timeout.
        if (!running()) {
            lastError =
                QStringLiteral("cmhost serve ended with %1: %2").arg(server_.exitCode()).arg(serverErrors());
            return false;
        }
        // Waiting has to run the event loop: that is how server_ notices its process ending and
        // its errors are read.
        QTest::qWait(20);
    }
    lastError = QStringLiteral("the contact manager did not take its bus name");
    return false;
}

int CmHost::waitForExit(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (running() && !deadline.hasExpired())
        QTest::qWait(20);
    if (running())
        return -1;
    return server_.exitStatus() == QProcess::NormalExit ? server_.exitCode() : -1;
}

void CmHost::kill()
{
    server_.kill();
    server_.waitForFinished(10000);
}

void CmHost::readServerErrors()
{
    // Reading drains the buffer, so each piece is kept and passed on once, whoever calls this.
    const QByteArray more = server_.readAllStandardError();
    if (more.isEmpty())
        return;
    errors_ += more;
    std::fwrite(more.constData(), 1, std::size_t(more.size()), stderr);
    std::fflush(stderr);
}

QString CmHost::serverErrors()
{
    readServerErrors();
    // Decoding starts from all the bytes kept so far, so a character split between two reads still
    // comes out whole.
    return QString::fromLocal8Bit(errors_);
}

bool CmHost::ctl(const QStringList &args)
{
    return !run(QStringList{QStringLiteral("ctl")} + args).isNull();
}

QJsonObject CmHost::statusOnceReleased(int timeoutMs)
{
    QJsonObject status;
    QDeadlineTimer deadline(timeoutMs);
    do {
        status = QJsonDocument::fromJson(run({QStringLiteral("ctl"), QStringLiteral("status")})).object();
        // The default of -1 keeps a failed command or a missing key from passing for zero: an
        // empty object gives -1 and the loop goes on.
        if (status.value(QStringLiteral("channels")).toInt(-1) == 0 &&
            status.value(QStringLiteral("objects")).toInt(-1) == 0)
            break;
        QThread::msleep(20);
    } while (!deadline.hasExpired());
    return status;
}

QJsonDocument CmHost::show(const QString &what)
{
    return QJsonDocument::fromJson(run({QStringLiteral("show"), file_, what, QStringLiteral("--json")}));
}

QStringList CmHost::contactIds()
{
    // A failed show gives an empty list, just as a database without contacts does; lastError holds
    // the reason.
    QStringList ids;
    for (const auto &c : show(QStringLiteral("contacts")).array())
        ids << c.toObject().value(QStringLiteral("1")).toString();
    return ids;
}

QStringList CmHost::userIds()
{
    QStringList ids;
    for (const auto &u : show(QStringLiteral("users")).array())
        ids << u.toObject().value(QStringLiteral("id")).toString();
    return ids;
}

} // namespace testing
