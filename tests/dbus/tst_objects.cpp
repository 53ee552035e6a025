// The serving side's objects across D-Bus (echoserver.h serves the echo
// objects): references to them passed back and forth, their release by the
// program or with its connection, the numbers that name them, and a host
// that goes while a call waits.
#include "echoserver.h"

#include "automation/error.h"
#include "automation/qt/convert.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSet>
#include <QTest>

#include <atomic>
#include <memory>
#include <vector>

using namespace automation;
using namespace testing;

class TestObjects : public TransportTest {
    Q_OBJECT

private slots:
    void objectsComeBackAsReferences()
    {
        Object child = echo.getObject(u"Child");
        child.call(u"Store", I2(5));
        QCOMPARE(child.call(u"Load").asInt16(), std::int16_t(5));
        QCOMPARE(echo.call(u"Load").type(), VarType::Empty); // a different object
        // Passed back, the reference names the same object in the server.
        QCOMPARE(child.call(u"IsMe", Variant::object(child.ptr())).asBool(), True16);
        QCOMPARE(echo.call(u"IsMe", Variant::object(child.ptr())).asBool(), False16);
        // An object of this process cannot be passed to another one.
        auto local = std::make_shared<EchoObject>();
        QCOMPARE(errorOf([&] { echo.call(u"IsMe", Variant::object(local)); }), err::DispTypeMismatch);
    }

    void releasesRideOnTheNextCall()
    {
        const int before = echo.call(u"Live").asInt32();
        Object child = echo.getObject(u"Child");
        QCOMPARE(echo.call(u"Live").asInt32(), before + 1);
        child.release();
        // No turn of the event loop in between: the release goes with this call.
        QCOMPARE(echo.call(u"Live").asInt32(), before);
    }

    void releasesReachTheServerFromTheEventLoop()
    {
        const int before = liveObjects.load();
        Object child = echo.getObject(u"Child");
        QCOMPARE(liveObjects.load(), before + 1);
        child.release();
        QTRY_COMPARE(liveObjects.load(), before);
    }

    void aClientLeavingTheBusReleasesItsObjects()
    {
        const int before = liveObjects.load();
        {
            QDBusConnection other =
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("leaver"));
            Object remote(dbus::createRemote(other, server->name, QStringLiteral("test.Echo")));
            Object child = remote.getObject(u"Child");
            QCOMPARE(liveObjects.load(), before + 2);
            QDBusConnection::disconnectFromBus(QStringLiteral("leaver"));
            // The proxies die after their connection: nothing may crash.
        }
        QTRY_COMPARE(liveObjects.load(), before);
    }

    void anObjectTheServerDroppedIsDisconnected()
    {
        Object child = echo.getObject(u"Child");
        server->inServer([&] { server->exporter->releaseClient(bus.baseService()); });
        QCOMPARE(errorOf([&] { child.call(u"Load"); }), err::Disconnected);
        QCOMPARE(errorOf([&] { echo.call(u"Load"); }), err::Disconnected);
    }

    void objectsGoWhenTheProgramLetsGoOfThemAll()
    {
        // Another program (a connection of its own) lets go of everything at
        // once without a further call: over a channel, the channel closes.
        const int before = liveObjects.load();
        QDBusConnection other =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
        {
            Object remote(dbus::createRemote(other, server->name, QStringLiteral("test.Echo")));
            Object child = remote.getObject(u"Child");
            QCOMPARE(liveObjects.load(), before + 2);
        }
        QTRY_COMPARE(liveObjects.load(), before);
        QTRY_COMPARE(channelCount(), server->channels ? 1 : 0); // this test's own channel stays
        QDBusConnection::disconnectFromBus(QStringLiteral("other"));
    }

    void numbersNeverNameTwoLiveObjects_data()
    {
        QTest::addColumn<bool>("atTheEnd");
        QTest::newRow("numbers going on from one in use") << false;
        QTest::newRow("numbers wrapping around at the end of their range") << true;
    }

    void numbersNeverNameTwoLiveObjects()
    {
        QFETCH(bool, atTheEnd);
        const std::uint32_t echoId = dbus::protocol::objectId(dbus::objectPathOf(echo.ptr()));
        QVERIFY(echoId != 0);
        const std::uint32_t start = atTheEnd ? std::uint32_t(-2) : echoId;
        server->inServer([&] { server->exporter->startNumbersAt(start); });
        echo.call(u"Store", I2(-1));
        std::vector<Object> children;
        QSet<std::uint32_t> ids{echoId};
        for (std::int16_t i = 0; i < 4; ++i) {
            children.push_back(echo.getObject(u"Child"));
            ids.insert(dbus::protocol::objectId(dbus::objectPathOf(children.back().ptr())));
            children.back().call(u"Store", I2(i));
        }
        QCOMPARE(ids.size(), 5);
        QVERIFY(!ids.contains(0));
        for (std::int16_t i = 0; i < 4; ++i)
            QCOMPARE(children[std::size_t(i)].call(u"Load").asInt16(), i);
        QCOMPARE(echo.call(u"Load").asInt16(), std::int16_t(-1));
    }

    void channelNumbersNeverNameTheBus()
    {
        QFETCH_GLOBAL(bool, channel);
        if (!channel)
            QSKIP("only a contact manager with channels numbers them");
        // Two channels from the end of the range on: the second wraps around.
        server->inServer([&] { server->exporter->startNumbersAt(std::uint32_t(-1)); });
        auto first = openChannel();
        auto second = openChannel();
        QVERIFY(first && second);
        QCOMPARE(second->create(QStringLiteral("test.Echo")) != 0, true);
        // An object this program made on the bus itself outlives the channel.
        QDBusMessage create = QDBusMessage::createMethodCall(
            server->name, QLatin1String(dbus::protocol::objectsPath),
            QLatin1String(dbus::protocol::objectInterface), QLatin1String(dbus::protocol::createMethod));
        create.setArguments({QStringLiteral("test.Echo")});
        const QDBusMessage made = bus.call(create);
        QCOMPARE(made.type(), QDBusMessage::ReplyMessage);
        const QString path = made.arguments().value(0).value<QDBusObjectPath>().path();
        const int held = heldByMe();
        second.reset();
        QTRY_COMPARE(heldByMe(), held - 1);
        dbus::protocol::Writer payload;
        payload.ids({});
        payload.byte(std::uint8_t(CallKind::Method));
        payload.text(u"Live");
        payload.count(0);
        QDBusMessage call =
            QDBusMessage::createMethodCall(server->name, path, QLatin1String(dbus::protocol::objectInterface),
                                           QLatin1String(dbus::protocol::invokeMethod));
        call.setArguments({payload.bytes()});
        const QDBusMessage reply = bus.call(call);
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
        dbus::protocol::Writer release;
        release.ids({dbus::protocol::objectId(path)});
        QDBusMessage letGo = QDBusMessage::createMethodCall(
            server->name, QLatin1String(dbus::protocol::objectsPath),
            QLatin1String(dbus::protocol::objectInterface), QLatin1String(dbus::protocol::releaseMethod));
        letGo.setArguments({release.bytes()});
        QVERIFY(bus.send(letGo));
    }

    // A call in progress on another thread (a walk's) never holds up the event
    // loop's thread: a proxy let go there meanwhile is released after that
    // call, without the event loop waiting for it. (Held up, the event loop
    // would never let the call end: a watchdog ends the call after 20 s, and
    // the test fails.)
    void aCallOnAnotherThreadDoesNotHoldUpTheEventLoop()
    {
        Object child = echo.getObject(u"Child");
        const int before = liveObjects.load();
        QSemaphore entered, gate, done;
        onVanish = [&] {
            entered.release();
            gate.acquire();
        };
        std::unique_ptr<QThread> caller(QThread::create([&] { echo.call(u"Vanish"); }));
        std::atomic<bool> watchdogEnded{false};
        std::unique_ptr<QThread> watchdog(QThread::create([&] {
            if (!done.tryAcquire(1, 20000)) {
                watchdogEnded = true;
                gate.release();
            }
        }));
        watchdog->start();
        caller->start();
        entered.acquire(); // the call waits in the server

        child.release(); // on the event loop's thread, which goes on running
        QTest::qWait(200);
        gate.release();
        QVERIFY(caller->wait(20000));
        done.release();
        watchdog->wait();
        onVanish = nullptr;
        QVERIFY(!watchdogEnded);
        QTRY_COMPARE(liveObjects.load(), before - 1); // the child was released all the same
    }

    void aHostThatGoesMidCallIsUnavailableAtOnce()
    {
        QFETCH_GLOBAL(bool, channel);
        if (!channel)
            QSKIP("only a channel can be closed under a call");
        const int before = liveObjects.load();
        Object child = echo.getObject(u"Child");
        const QString me = bus.baseService();
        onVanish = [&] { server->exporter->closeChannels(me); };
        QString description;
        QCOMPARE(errorOf([&] { echo.call(u"Vanish"); }, &description), err::ServerUnavailable);
        onVanish = nullptr;
        // Gone, not slow: a call that timed out would say so.
        QCOMPARE(description, qs(standardDescription(err::ServerUnavailable)));
        QCOMPARE(errorOf([&] { child.call(u"Load"); }), err::ServerUnavailable);
        QTRY_COMPARE(liveObjects.load(), before - 1); // the echo and its child went with the channel
        // A new object comes over a new channel, while the proxies of the
        // closed one still live.
        Object again = create();
        QCOMPARE(again.call(u"Echo", I2(4)).asInt16(), std::int16_t(4));
        QCOMPARE(errorOf([&] { echo.call(u"Echo", I2(4)); }), err::ServerUnavailable);
    }
};

QTEST_GUILESS_MAIN(TestObjects)
#include "tst_objects.moc"
