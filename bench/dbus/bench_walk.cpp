// The record command's walk over all contacts (history for each contact, its
// date field advanced through Edit/Data/Update), through the automation layer
// against cmhost, compared in one run with (calls made x the machine's floor,
// a bare round trip on a socket pair between two processes). The ratio says
// what the transport, the automation layer and the host's work (commits
// included) add over the bare round trips.
//
//   dbus-run-session -- build/bench/dbus/bench_dbus_walk [--contacts N] [--cmhost PATH]
#include "floor.h"
#include "model/progids.h"
#include "store/store.h"

#include "automation/dbus/protocol.h"
#include "automation/dbus/transport.h"
#include "automation/factory.h"
#include "automation/qt/convert.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>

using namespace automation;

namespace {

struct Walk {
    long calls = 0;
    qint64 walk = 0, between = 0;
};

// The record command's walk over all contacts. The walk runs in blocks of
// contacts; after each block, `between` makes as many bare calls as the block
// made, so that both see the same load on the machine.
Walk walk(const ObjectFactory &factory, const std::function<void(long, long)> &between)
{
    Object objActDB = factory.create(u"ACTOLE.DATABASE");
    objActDB.call(u"OpenEx", Text(u""));
    Object objContact = objActDB.getObject(u"Contact");
    std::int16_t pos = 1;
    const std::u16string user = objActDB.getObject(u"Users").call(u"UniqueID", Ref(pos)).asText();

    const QDate picked(2024, 6, 1);
    const Date pickedDate = toAutomationDate(picked);
    std::u16string sysField = u"42";
    std::vector<std::int16_t> fields{25, 26, 27, 29, 6};
    std::vector<std::u16string> values{u"1", u"Benchmark walk", us(dateTimeText(picked, QTime(10, 0))), u"",
                                       user};

    Walk result;
    long &calls = result.calls;
    long blockStart = 0;
    QElapsedTimer t;
    auto bareBlock = [&] {
        result.walk += t.nsecsElapsed();
        QElapsedTimer b;
        b.start();
        between(blockStart, calls);
        result.between += b.nsecsElapsed();
        blockStart = calls;
        t.restart();
    };
    int done = 0;
    t.start();
    objContact.call(u"MoveFirst"), ++calls;
    while ((++calls, objContact.get(u"isEOF").asBool() == False16)) {
        values[3] = objContact.get(u"Data", I2(1)).asText(), ++calls;
        bool advance = false;
        const Variant stored = objContact.get(u"Data", Ref(sysField));
        ++calls;
        if (stored.type() == VarType::Text && stored.asText().empty()) {
            advance = true;
        } else {
            advance = objContact.get(u"Data", Ref(sysField)).asDate().value < pickedDate.value;
            ++calls;
        }
        if (advance) {
            if (objContact.get(u"Islocked").asBool() == False16) {
                objContact.call(u"Edit");
                if (objContact.get(u"LockLevel").asInt16() == 1) {
                    objContact.put(u"Data", Ref(sysField), DateV(pickedDate));
                    objContact.call(u"Update");
                    calls += 2;
                }
                calls += 2;
            }
            ++calls;
        }
        objActDB.getObject(u"NoteHistory").call(u"Add");
        objActDB.getObject(u"NoteHistory").call(u"SetDataEx", Ref(fields), Ref(values));
        objActDB.getObject(u"NoteHistory").call(u"Update");
        calls += 6;
        objContact.call(u"MoveNext"), ++calls;
        if (++done % 100 == 0)
            bareBlock();
    }
    bareBlock();

    objContact.release();
    objActDB.call(u"Close");
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    // First, before any thread exists: the echoing process of the floor.
    bench::SocketFloor floor;
    QCoreApplication app(argc, argv);
    int contacts = 2000;
    QString cmhost = QString::fromUtf8(CMHOST_PATH);
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--contacts"))
            contacts = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--cmhost"))
            cmhost = args[i + 1];
    }
    auto bus = QDBusConnection::sessionBus();
    if (contacts < 1 || !bus.isConnected() ||
        bus.interface()->isServiceRegistered(QLatin1String(dbus::serviceName))) {
        std::fprintf(stderr, "usage: dbus-run-session -- bench_dbus_walk [--contacts N] [--cmhost PATH]\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("walk.cmdb"));
    if (QProcess::execute(cmhost, {QStringLiteral("create"), db, QStringLiteral("--contacts"),
                                   QString::number(contacts)}) != 0)
        return 1;
    // The host's own work: the same walk on the same objects, in this process.
    Walk local;
    {
        const QString copy = dir.filePath(QStringLiteral("local.cmdb"));
        cmhost::Store::create(copy, cmhost::DemoOptions{contacts, 3});
        auto inProcess = std::make_shared<cmhost::Host>(dir.path());
        inProcess->openDatabase(copy);
        ObjectFactory localFactory;
        cmhost::registerProgIds(inProcess, localFactory);
        local = walk(localFactory, [](long, long) {});
    }

    QProcess host;
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host.start(cmhost, {QStringLiteral("serve"), db, QStringLiteral("--app-folder"),
                        dir.filePath(QStringLiteral("app"))});
    for (int i = 0; i < 500 && !bus.interface()->isServiceRegistered(QLatin1String(dbus::serviceName)); ++i)
        QThread::msleep(10);

    ObjectFactory factory;
    dbus::registerTransport(factory, bus);
    const std::string loadBefore = bench::loadAverage();
    const Walk remote = walk(factory, [&](long from, long to) {
        for (long i = from; i < to; ++i)
            floor.roundTrip();
    });
    const std::string loadAfter = bench::loadAverage();
    const long calls = remote.calls;
    const qint64 walkTime = remote.walk, bare = remote.between;
    QProcess::execute(cmhost, {QStringLiteral("ctl"), QStringLiteral("close")});
    host.waitForFinished(10000);

    std::printf("machine load: %s before, %s after\n", loadBefore.c_str(), loadAfter.c_str());
    std::printf("contacts: %d, calls: %ld (%.1f per contact)\n", contacts, calls, double(calls) / contacts);
    std::printf("the same walk in-process (the host's own work): %.1f ms\n", local.walk / 1e6);
    std::printf("walk through the automation layer: %8.1f ms  (%.0f contacts/s)\n", walkTime / 1e6,
                contacts * 1e9 / walkTime);
    std::printf("as many round trips of the floor:  %8.1f ms  (%.1f us each)\n", bare / 1e6,
                bare / 1e3 / calls);
    std::printf("walk per call: %.1f us\n", walkTime / 1e3 / calls);
    std::printf("ratio (walk / floor round trips): %.3f\n", double(walkTime) / double(bare));
    return 0;
}
