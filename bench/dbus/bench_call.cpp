// One run measures both: a trivial call through the automation layer
// (IsDBOpen of "ACTOLE.APPOBJECT") and a bare QtDBus method call (the
// control interface's Ping), both to the same cmhost process, both waiting
// for the reply. Rounds alternate between the two; the best round of each
// counts. Prints calls per second and the ratio (bridge time over bare time).
//
//   dbus-run-session -- build/bench/dbus/bench_dbus_call [--calls N] [--rounds R] [--cmhost PATH]
#include "automation/dbus/protocol.h"
#include "automation/dbus/transport.h"
#include "automation/factory.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

using namespace automation;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int calls = 20000, rounds = 7;
    QString cmhost = QString::fromUtf8(CMHOST_PATH);
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--calls"))
            calls = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rounds"))
            rounds = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--cmhost"))
            cmhost = args[i + 1];
    }
    if (calls < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: bench_dbus_call [--calls N] [--rounds R] [--cmhost PATH]\n");
        return 2;
    }
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no session bus (run it under dbus-run-session)\n");
        return 1;
    }
    if (bus.interface()->isServiceRegistered(QLatin1String(dbus::serviceName))) {
        std::fprintf(stderr, "a contact manager already runs on this bus; use a bus of its own\n");
        return 1;
    }

    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("bench.cmdb"));
    if (QProcess::execute(cmhost, {QStringLiteral("create"), db, QStringLiteral("--contacts"),
                                   QStringLiteral("10")}) != 0) {
        std::fprintf(stderr, "cannot run %s\n", qPrintable(cmhost));
        return 1;
    }
    QProcess host;
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host.start(cmhost, {QStringLiteral("serve"), db, QStringLiteral("--app-folder"),
                        dir.filePath(QStringLiteral("app"))});
    for (int i = 0; i < 500 && !bus.interface()->isServiceRegistered(QLatin1String(dbus::serviceName)); ++i)
        QThread::msleep(10);

    ObjectFactory factory;
    dbus::registerTransport(factory, bus);
    Object appObject = factory.create(u"ACTOLE.APPOBJECT");

    QDBusMessage ping = QDBusMessage::createMethodCall(
        QLatin1String(dbus::serviceName), QLatin1String(dbus::protocol::controlPath),
        QLatin1String(dbus::protocol::controlInterface), QStringLiteral("Ping"));
    ping.setAutoStartService(false);
    auto bare = [&] {
        const QDBusMessage reply = bus.call(ping, QDBus::Block);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().value(0).toInt() != 1)
            std::abort();
    };
    auto bridge = [&] {
        if (appObject.get(u"IsDBOpen").asBool() != True16)
            std::abort();
    };
    for (int i = 0; i < 500; ++i) {
        bare();
        bridge();
    }
    qint64 bestBare = -1, bestBridge = -1;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < calls; ++i)
            bare();
        const qint64 b = t.nsecsElapsed();
        t.restart();
        for (int i = 0; i < calls; ++i)
            bridge();
        const qint64 g = t.nsecsElapsed();
        if (bestBare < 0 || b < bestBare)
            bestBare = b;
        if (bestBridge < 0 || g < bestBridge)
            bestBridge = g;
    }
    appObject.release();
    QProcess::execute(cmhost, {QStringLiteral("ctl"), QStringLiteral("close")});
    host.waitForFinished(10000);

    const double bareRate = calls * 1e9 / double(bestBare);
    const double bridgeRate = calls * 1e9 / double(bestBridge);
    std::printf("calls per round: %d, rounds: %d (best round of each)\n", calls, rounds);
    std::printf("bare QtDBus call (Ping):           %10.0f calls/s  %7.2f us/call\n", bareRate,
                1e6 / bareRate);
    std::printf("automation call over D-Bus (IsDBOpen): %6.0f calls/s  %7.2f us/call\n", bridgeRate,
                1e6 / bridgeRate);
    std::printf("ratio (automation / bare, time per call): %.3f\n", double(bestBridge) / double(bestBare));
    return 0;
}
