// What the transport's tests share: echo objects served from a thread of
// their own on a second connection of the test's process, on a private bus,
// and called through the client proxies as the program calls the contact
// manager. Every test runs twice: over the private channel the serving
// process offers, and over the bus against one that offers none (an older
// contact manager).
#pragma once

#include "testutil.h"

#include "automation/dbus/channel.h"
#include "automation/dbus/client.h"
#include "automation/dbus/protocol.h"
#include "automation/dbus/server.h"
#include "automation/error.h"
#include "automation/factory.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <fcntl.h>

namespace testing {

inline std::atomic<int> liveObjects{0};
// What "Vanish" does, in the serving thread, in the middle of the call.
inline std::function<void()> onVanish;

// The members the serving side's objects were called with, in order, and the
// messages that brought them (one per call the exporter answers).
struct Served {
    std::mutex mutex;
    QStringList members;
    int messages = 0;
    void clear()
    {
        std::lock_guard lock(mutex);
        members.clear();
        messages = 0;
    }
};
inline Served served;

// A small object with a member for each thing the transport must carry.
class EchoObject : public automation::Dispatch {
public:
    EchoObject() { ++liveObjects; }
    ~EchoObject() override { --liveObjects; }

    automation::Variant invoke(std::u16string_view m, automation::CallKind kind,
                               std::vector<automation::Variant> &a) override
    {
        {
            std::lock_guard lock(served.mutex);
            served.members << QString::fromStdU16String(std::u16string(m));
        }
        if (m == u"Broken")
            automation::raise(1234, u"The property failed.");
        if (m == u"Nothing")
            return {};
        if (m == u"Echo")
            return a.at(0);
        if (m == u"Kind")
            return automation::Variant::int16(std::int16_t(kind));
        if (m == u"ArgTypes") {
            std::u16string types;
            for (const auto &v : a)
                types += char16_t(u'A' + int(v.type()));
            return automation::Variant::text(types);
        }
        if (m == u"Twice") {
            a.at(0).assignRef(std::int16_t(a.at(0).asInt16() * 2));
            a.at(1).assignRef(a.at(1).asText() + u"!");
            a.at(2).int16Array().push_back(7);
            a.at(3).textArray().push_back(u"z");
            return {};
        }
        if (m == u"Fail")
            automation::raise(a.at(0).asInt32(), a.at(1).asText());
        if (m == u"Child")
            return automation::Variant::object(std::make_shared<EchoObject>());
        if (m == u"Store") {
            stored_ = a.at(0);
            return {};
        }
        if (m == u"Load")
            return stored_;
        if (m == u"IsMe")
            return automation::Variant::boolean(a.at(0).asObject().get() == this);
        if (m == u"Live")
            return automation::Variant::int32(liveObjects.load());
        if (m == u"Throw")
            throw std::runtime_error("plain failure");
        if (m == u"ThrowAnything")
            throw 42;
        if (m == u"Exhaust")
            throw std::bad_alloc();
        if (m == u"Text")
            return automation::Variant::text(std::u16string(std::size_t(a.at(0).asInt32()), u'x'));
        if (m == u"Vanish") {
            onVanish();
            return automation::Variant::int16(1);
        }
        automation::raise(automation::err::UnknownName);
    }
    automation::Variant invokeId(std::int32_t id, std::vector<automation::Variant> &) override
    {
        return automation::Variant::int32(id * 10);
    }

private:
    automation::Variant stored_;
};

// Serves EchoObjects ("test.Echo") on a connection of its own, in its own
// thread; with private channels, or without them as an older contact manager.
class Server : public QThread {
public:
    Server(bool channels, QString connection) : channels(channels), connection(std::move(connection)) {}
    void run() override
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection);
        factory.registerProgId(u"test.Echo", [] { return std::make_shared<EchoObject>(); });
        exporter = new automation::dbus::ObjectExporter(bus, factory);
        exporter->setChannelsOffered(channels);
        exporter->callerHook = [](const automation::dbus::ObjectExporter::Owner *owner) {
            if (owner) {
                std::lock_guard lock(served.mutex);
                ++served.messages;
            }
        };
        ok = exporter->start();
        name = bus.baseService();
        ready.release();
        exec();
        delete exporter;
        QDBusConnection::disconnectFromBus(connection);
    }
    // Runs `f` in the serving thread, and waits for it.
    template <typename F> void inServer(F &&f)
    {
        QMetaObject::invokeMethod(exporter, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }
    const bool channels;
    const QString connection;
    automation::ObjectFactory factory;
    automation::dbus::ObjectExporter *exporter = nullptr;
    QString name;
    bool ok = false;
    QSemaphore ready;
};

// The servers, and the test's way to them: the base of the transport's test
// classes, with the slots that start and stop the servers and give each test
// a new echo object.
class TransportTest : public QObject {
    Q_OBJECT

protected:
    Server withChannels{true, QStringLiteral("server")};
    Server older{false, QStringLiteral("older")};
    Server *server = &withChannels;
    QDBusConnection bus = QDBusConnection::sessionBus();
    automation::Object echo;

    automation::Object create()
    {
        return automation::Object(
            automation::dbus::createRemote(bus, server->name, QStringLiteral("test.Echo")));
    }

    // A channel of the test's own, asked for as the client asks for one.
    std::unique_ptr<automation::dbus::Channel> openChannel()
    {
        QDBusMessage ask = QDBusMessage::createMethodCall(
            server->name, QLatin1String(automation::dbus::protocol::objectsPath),
            QLatin1String(automation::dbus::protocol::objectInterface),
            QLatin1String(automation::dbus::protocol::openChannelMethod));
        const QDBusMessage reply = bus.call(ask);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
            return nullptr;
        const auto fd = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().at(0));
        return automation::dbus::Channel::open(::fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 0));
    }

    int channelCount()
    {
        int n = -1;
        server->inServer([&] { n = server->exporter->channelCount(); });
        return n;
    }
    int heldByMe()
    {
        int n = -1;
        const QString me = bus.baseService();
        server->inServer([&] { n = server->exporter->objectCount(me); });
        return n;
    }

private slots:
    void initTestCase_data()
    {
        QTest::addColumn<bool>("channel");
        QTest::newRow("channel") << true;
        QTest::newRow("bus, older contact manager") << false;
    }

    void initTestCase()
    {
        QVERIFY(bus.isConnected());
        for (Server *s : {&withChannels, &older}) {
            s->start();
            s->ready.acquire();
            QVERIFY(s->ok);
        }
    }

    void init()
    {
        QFETCH_GLOBAL(bool, channel);
        server = channel ? &withChannels : &older;
        // Releases travel on their own and may still be on their way from the
        // test before: each test counts objects from none alive.
        QTRY_COMPARE(liveObjects.load(), 0);
        echo = create();
    }
    void cleanup() { echo.release(); }

    void cleanupTestCase()
    {
        for (Server *s : {&withChannels, &older}) {
            s->quit();
            s->wait();
        }
    }
};

} // namespace testing
