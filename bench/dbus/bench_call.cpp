// One run measures, to the same cmhost process, and against the machine's
// floor (a bare write/read round trip on a Unix socket pair between two
// processes):
//   - a bare call on the private channel: sd-bus's Peer.Ping, answered by
//     cmhost's event loop without any work of ours;
//   - a trivial automation call on the channel (IsDBOpen of "ACTOLE.APPOBJECT")
//     as the program makes it;
//   - for comparison, a bare QtDBus call through the bus daemon (the control
//     interface's Ping).
// Rounds alternate between them; the best round of each counts. Prints the
// time per call and the ratios, with the machine's load.
//
//   dbus-run-session -- build/bench/dbus/bench_dbus_call [--calls N] [--rounds R] [--cmhost PATH]
#include "floor.h"

#include "automation/dbus/protocol.h"
#include "automation/dbus/sdbus.h"
#include "automation/dbus/transport.h"
#include "automation/factory.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <vector>

using namespace automation;

namespace {

// A channel of the benchmark's own, for bare sd-bus calls on it.
dbus::sdbus::Bus openBareChannel(QDBusConnection &bus)
{
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QLatin1String(dbus::serviceName), QLatin1String(dbus::protocol::objectsPath),
        QLatin1String(dbus::protocol::objectInterface), QLatin1String(dbus::protocol::openChannelMethod));
    const QDBusMessage reply = bus.call(ask);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        std::fprintf(stderr, "cmhost offers no channel: %s\n", qPrintable(reply.errorMessage()));
        std::exit(1);
    }
    const int fd = ::fcntl(qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().at(0)).fileDescriptor(),
                           F_DUPFD_CLOEXEC, 0);
    sd_bus *raw = nullptr;
    if (fd < 0 || sd_bus_new(&raw) < 0 || sd_bus_set_fd(raw, fd, fd) < 0 || sd_bus_start(raw) < 0) {
        std::fprintf(stderr, "cannot speak on the channel\n");
        std::exit(1);
    }
    return dbus::sdbus::Bus(raw);
}

} // namespace

int main(int argc, char *argv[])
{
    // First, before any thread exists: the echoing process of the floor.
    bench::SocketFloor floor;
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
    dbus::sdbus::Bus bare = openBareChannel(bus);

    QDBusMessage ping = QDBusMessage::createMethodCall(
        QLatin1String(dbus::serviceName), QLatin1String(dbus::protocol::controlPath),
        QLatin1String(dbus::protocol::controlInterface), QStringLiteral("Ping"));
    ping.setAutoStartService(false);

    struct Kind {
        const char *name;
        std::function<void()> call;
        qint64 best = -1;
    };
    std::vector<Kind> kinds{
        {"floor: socket pair round trip", [&] { floor.roundTrip(); }},
        {"bare call on the channel (Peer.Ping)",
         [&] {
             sd_bus_error error = SD_BUS_ERROR_NULL;
             sd_bus_message *reply = nullptr;
             if (sd_bus_call_method(bare.get(), nullptr, "/", "org.freedesktop.DBus.Peer", "Ping", &error,
                                    &reply, "") < 0)
                 std::abort();
             sd_bus_message_unref(reply);
         }},
        {"automation call on the channel (IsDBOpen)",
         [&] {
             if (appObject.get(u"IsDBOpen").asBool() != True16)
                 std::abort();
         }},
        {"bare QtDBus call through the bus daemon",
         [&] {
             const QDBusMessage reply = bus.call(ping, QDBus::Block);
             if (reply.type() != QDBusMessage::ReplyMessage)
                 std::abort();
         }},
    };
    for (auto &k : kinds)
        for (int i = 0; i < 500; ++i)
            k.call();
    const std::string loadBefore = bench::loadAverage();
    for (int r = 0; r < rounds; ++r) {
        for (auto &k : kinds) {
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < calls; ++i)
                k.call();
            const qint64 ns = t.nsecsElapsed();
            if (k.best < 0 || ns < k.best)
                k.best = ns;
        }
    }
    const std::string loadAfter = bench::loadAverage();
    appObject.release();
    bare.reset();
    QProcess::execute(cmhost, {QStringLiteral("ctl"), QStringLiteral("close")});
    host.waitForFinished(10000);

    std::printf("machine load: %s before, %s after\n", loadBefore.c_str(), loadAfter.c_str());
    std::printf("calls per round: %d, rounds: %d (best round of each)\n", calls, rounds);
    const double floorUs = double(kinds[0].best) / 1000.0 / calls;
    for (const auto &k : kinds) {
        const double us = double(k.best) / 1000.0 / calls;
        std::printf("%-44s %8.2f us/call  %6.2f x floor\n", k.name, us, us / floorUs);
    }
    std::printf("ratio (automation call on the channel / floor): %.3f\n",
                double(kinds[2].best) / double(kinds[0].best));
    std::printf("ratio (automation call / bare call on the channel): %.3f\n",
                double(kinds[2].best) / double(kinds[1].best));
    return 0;
}
