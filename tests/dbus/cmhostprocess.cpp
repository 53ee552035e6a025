/*
 * Controls cmhost from outside: run handles commands that end by themselves, while process_ holds
 * the one long-lived server, which startServe launches and the destructor stops. createDatabase
 * has to come before serve, as both name the same file in the temporary folder. show, and the ID
 * lists built on it, read that file through another cmhost process and not through the server.
 */
#include "cmhostprocess.h"

#include "automation/dbus/transport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

bool hostRunning()
{
    // interface() is null without a bus connection, and a failed query reads as false.
    auto *iface = QDBusConnection::sessionBus().interface();
    return iface && iface->isServiceRegistered(QString::fromLatin1(automation::dbus::serviceName)).value();
}

CmhostProcess::CmhostProcess()
{
    process_.setProcessChannelMode(QProcess::SeparateChannels);
}

CmhostProcess::~CmhostProcess()
{
    // Runs before the members are destroyed, so the server is stopped before its temporary folder
    // is removed; one that ignores terminate for 10 seconds is killed.
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(10000))
            kill();
    }
}

QString CmhostProcess::executable()
{
    return qEnvironmentVariable("CMHOST");
}

int CmhostProcess::run(const QStringList &args, QByteArray *out, QByteArray *err)
{
    QProcess p;
    p.start(executable(), args);
    // Also false when the program could not start, so that too gives -1; out and err are then left
    // as they were.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (out)
        *out = p.readAllStandardOutput();
    if (err)
        *err = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool CmhostProcess::createDatabase(int contacts, int users)
{
    return run({QStringLiteral("create"), databasePath(), QStringLiteral("--contacts"),
                QString::number(contacts), QStringLiteral("--users"), QString::number(users)}) == 0;
}

bool CmhostProcess::startServe(const QStringList &args)
{
    process_.start(executable(), args);
    if (!process_.waitForStarted(10000))
        return false;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (hostRunning())
            return true;
        if (process_.state() == QProcess::NotRunning)
            return false;
        // Runs the event loop, through which QProcess notices that the child has exited; a plain
        // sleep would leave state() unchanged.
        QTest::qWait(20);
    }
    return false;
}

bool CmhostProcess::serve(const QStringList &extra)
{
    return startServe(
        QStringList{QStringLiteral("serve"), databasePath(), QStringLiteral("--app-folder"), appFolder()} +
        extra);
}

bool CmhostProcess::serveWithoutDatabase(const QStringList &extra)
{
    return startServe(QStringList{QStringLiteral("serve"), QStringLiteral("--no-database"),
                                  QStringLiteral("--app-folder"), appFolder()} +
                      extra);
}

int CmhostProcess::waitForExit(int ms)
{
    QDeadlineTimer deadline(ms);
    while (process_.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(20);
    if (process_.state() != QProcess::NotRunning)
        return -1;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

void CmhostProcess::kill()
{
    process_.kill();
    process_.waitForFinished(10000);
}

QString CmhostProcess::serverErrors() const
{
    // Reading takes the text out of the buffer, hence the const_cast; a second call returns only
    // what was written since.
    return QString::fromLocal8Bit(const_cast<QProcess &>(process_).readAllStandardError());
}

bool CmhostProcess::ctl(const QStringList &args)
{
    return run(QStringList{QStringLiteral("ctl")} + args) == 0;
}

QJsonArray CmhostProcess::show(const QString &what) const
{
    QByteArray out;
    // A failed command and an empty table both give an empty array.
    if (run({QStringLiteral("show"), databasePath(), what, QStringLiteral("--json")}, &out) != 0)
        return {};
    return QJsonDocument::fromJson(out).array();
}

QStringList CmhostProcess::contactIds() const
{
    QStringList ids;
    for (const auto &c : show(QStringLiteral("contacts")))
        ids << c.toObject().value(QStringLiteral("1")).toString();
    return ids;
}

QStringList CmhostProcess::userIds() const
{
    QStringList ids;
    for (const auto &u : show(QStringLiteral("users")))
        ids << u.toObject().value(QStringLiteral("id")).toString();
    return ids;
}
