#include "automation/dbus/client.h"

#include "automation/dbus/channel.h"
#include "automation/dbus/protocol.h"
#include "automation/error.h"
#include "automation/qt/convert.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QThread>
#include <QTimer>

#include <fcntl.h>

#include <map>
#include <mutex>
#include <utility>

namespace automation::dbus {

using namespace protocol;

namespace {

class Session;

// The live session of each bus connection and serving process: the objects
// made there share it (and its channel). Guarded by sessionsMutex(): a proxy
// may die on any thread.
std::map<QString, std::weak_ptr<Session>> &sessions()
{
    // Never destroyed: proxies held in globals die after any local static.
    static auto *map = new std::map<QString, std::weak_ptr<Session>>;
    return *map;
}

std::mutex &sessionsMutex()
{
    static auto *mutex = new std::mutex;
    return *mutex;
}

// The objects of one serving process reached over one bus connection: over a
// private channel where the process offers one, over the bus otherwise.
//
// Its objects may be called from any thread, one call at a time: calls,
// creations and releases take turns on the session (callMutex_), and a proxy
// that dies on one thread while another calls only adds its id to the
// releases pending (pendingMutex_, never held across a call).
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(const QDBusConnection &bus, QString host, QString key)
        : bus_(bus), host_(std::move(host)), key_(std::move(key))
    {
        openChannel();
    }
    ~Session()
    {
        // A channel that closes releases everything made over it.
        if (!channel_)
            sendReleases(std::unique_lock(callMutex_));
        std::lock_guard lock(sessionsMutex());
        auto &map = sessions();
        auto it = map.find(key_);
        if (it != map.end() && it->second.expired())
            map.erase(it);
    }

    std::uint32_t create(const QString &progId)
    {
        std::lock_guard call(callMutex_);
        if (channel_)
            return channel_->create(progId);
        QDBusMessage message = QDBusMessage::createMethodCall(
            host_, QLatin1String(objectsPath), QLatin1String(objectInterface), QLatin1String(createMethod));
        message.setAutoStartService(false);
        message.setArguments({progId});
        const QDBusMessage reply = bus_.call(message, QDBus::Block);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            if (reply.errorName() == QLatin1String(errorName))
                raiseFromReply(reply);
            raise(err::CannotCreateObject);
        }
        const QVariantList out = reply.arguments();
        if (out.size() != 1 || out.at(0).metaType() != QMetaType::fromType<QDBusObjectPath>())
            raise(err::CannotCreateObject);
        const std::uint32_t id = objectId(out.at(0).value<QDBusObjectPath>().path());
        if (id == 0)
            raise(err::CannotCreateObject);
        return id;
    }

    // One call; the releases pending go with it. `head` writes what is called.
    template <typename Head>
    QByteArray invoke(std::uint32_t id, CallForm form, Head &&head, const std::vector<Variant> &args,
                      const ObjectToId &toId)
    {
        std::lock_guard call(callMutex_);
        Writer writer;
        writer.ids(takePending());
        head(writer);
        writer.count(args.size());
        for (const auto &a : args)
            writer.value(a, toId);
        if (channel_)
            return channel_->invoke(id, form, writer.bytes());

        QDBusMessage message = QDBusMessage::createMethodCall(
            host_, objectPath(id), QLatin1String(objectInterface), QLatin1String(methodOf(form)));
        message.setAutoStartService(false);
        message.setArguments({QVariant(writer.bytes())});
        const QDBusMessage reply = bus_.call(message, QDBus::Block);
        if (reply.type() != QDBusMessage::ReplyMessage)
            raiseFromReply(reply);
        const QVariantList out = reply.arguments();
        if (out.size() != 1 || out.at(0).metaType() != QMetaType::fromType<QByteArray>())
            raise(err::Unexpected);
        return out.at(0).toByteArray();
    }

    void releaseLater(std::uint32_t id)
    {
        {
            std::lock_guard lock(pendingMutex_);
            pending_.append(id);
            if (flushScheduled_ || !QCoreApplication::instance())
                return;
            flushScheduled_ = true;
        }
        // Sent by the event loop's thread unless a call takes them first: at
        // once when the proxy died there; after a moment when it died on a
        // thread that goes on calling (a walk's), whose next call takes them.
        scheduleFlush(QThread::currentThread() == QCoreApplication::instance()->thread() ? 0 : flushAfterMs);
    }

    // The releases pending, sent now; the event loop's thread never waits for
    // a call in progress on another thread (that call's thread takes them with
    // its next call, and this tries again after a moment for when none comes).
    void flushReleases()
    {
        std::unique_lock call(callMutex_, std::try_to_lock);
        if (!call.owns_lock()) {
            scheduleFlush(flushAfterMs);
            return;
        }
        {
            std::lock_guard lock(pendingMutex_);
            flushScheduled_ = false;
        }
        sendReleases(call);
    }

    void sendReleases(const std::unique_lock<std::mutex> &)
    {
        const QList<std::uint32_t> ids = takePending();
        if (ids.isEmpty())
            return;
        Writer writer;
        writer.ids(ids);
        if (channel_) {
            channel_->release(writer.bytes());
            return;
        }
        // Once the application object is gone the process is ending: the bus
        // releases everything when the connection closes.
        if (!QCoreApplication::instance())
            return;
        QDBusMessage message = QDBusMessage::createMethodCall(
            host_, QLatin1String(objectsPath), QLatin1String(objectInterface), QLatin1String(releaseMethod));
        message.setAutoStartService(false);
        message.setArguments({QVariant(writer.bytes())});
        bus_.send(message);
    }

    // Whether two calls may travel as one (InvokeVia): on a channel, which
    // only a contact manager that answers them offers.
    bool chains() const { return channel_ != nullptr; }

    // False once its channel has closed: new objects need a new session.
    bool usable()
    {
        std::lock_guard call(callMutex_);
        return !channel_ || channel_->isOpen();
    }

private:
    // Asks the serving process for a channel of this program's own. Where it
    // has none to offer (an older contact manager), calls go over the bus.
    void openChannel()
    {
        if (!(bus_.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing))
            return;
        QDBusMessage message =
            QDBusMessage::createMethodCall(host_, QLatin1String(objectsPath), QLatin1String(objectInterface),
                                           QLatin1String(openChannelMethod));
        message.setAutoStartService(false);
        const QDBusMessage reply = bus_.call(message, QDBus::Block);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
            return;
        const auto fd = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().at(0));
        if (!fd.isValid())
            return;
        const int own = ::fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
        if (own >= 0)
            channel_ = Channel::open(own);
    }

    // The releases pending, handed to the message about to go.
    QList<std::uint32_t> takePending()
    {
        std::lock_guard lock(pendingMutex_);
        return std::exchange(pending_, {});
    }

    void scheduleFlush(int ms)
    {
        std::weak_ptr<Session> weak = weak_from_this();
        auto flush = [weak] {
            if (auto self = weak.lock())
                self->flushReleases();
        };
        // A timer is started by the thread it runs on.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [ms, flush] { QTimer::singleShot(ms, QCoreApplication::instance(), flush); },
            Qt::QueuedConnection);
    }

    static constexpr int flushAfterMs = 50;

    QDBusConnection bus_;
    QString host_;
    QString key_;
    std::mutex callMutex_;
    std::unique_ptr<Channel> channel_;
    std::mutex pendingMutex_;
    QList<std::uint32_t> pending_;
    bool flushScheduled_ = false;
};

std::shared_ptr<Session> sessionFor(const QDBusConnection &bus, const QString &host)
{
    const QString key = bus.name() + QLatin1Char('\n') + host;
    // The map is not held while a session is asked, made or let go.
    std::shared_ptr<Session> known;
    {
        std::lock_guard lock(sessionsMutex());
        if (auto it = sessions().find(key); it != sessions().end())
            known = it->second.lock();
    }
    if (known && known->usable())
        return known;
    auto s = std::make_shared<Session>(bus, host, key);
    std::lock_guard lock(sessionsMutex());
    sessions()[key] = s;
    return s;
}

class RemoteObject : public Dispatch {
public:
    RemoteObject(std::shared_ptr<Session> session, std::uint32_t id) : session_(std::move(session)), id_(id)
    {
    }
    ~RemoteObject() override { session_->releaseLater(id_); }

    bool callableFromAnyThread() const override { return true; }

    std::uint32_t id() const { return id_; }
    const Session *session() const { return session_.get(); }

    Variant invoke(std::u16string_view member, CallKind kind, std::vector<Variant> &args) override
    {
        return call(
            CallForm::Invoke,
            [&](Writer &w) {
                w.byte(static_cast<std::uint8_t>(kind));
                w.text(member);
            },
            args);
    }

    Variant invokeId(std::int32_t dispId, std::vector<Variant> &args) override
    {
        return call(
            CallForm::InvokeId, [&](Writer &w) { w.int32(dispId); }, args);
    }

    // The property's get and the call on what it gives, in one message and
    // one reply where the channel carries them; two calls otherwise.
    Variant invokeOnProperty(std::u16string_view property, std::u16string_view member, CallKind kind,
                             std::vector<Variant> &args) override
    {
        if (!session_->chains())
            return Dispatch::invokeOnProperty(property, member, kind, args);
        return call(
            CallForm::InvokeVia,
            [&](Writer &w) {
                w.text(property);
                w.byte(static_cast<std::uint8_t>(kind));
                w.text(member);
            },
            args);
    }

private:
    template <typename Head> Variant call(CallForm form, Head &&head, std::vector<Variant> &args)
    {
        const ObjectToId toId = [this](const std::shared_ptr<Dispatch> &o) {
            auto remote = std::dynamic_pointer_cast<RemoteObject>(o);
            if (!remote || remote->session() != session_.get())
                raise(err::DispTypeMismatch,
                      u"Only objects of the same contact manager can be passed to it.");
            return remote->id_;
        };
        const QByteArray reply = session_->invoke(id_, form, head, args, toId);
        const IdToObject toObject = [this](std::uint32_t id) -> std::shared_ptr<Dispatch> {
            return std::make_shared<RemoteObject>(session_, id);
        };
        return readReply(Reader(reply), args, toObject);
    }

    std::shared_ptr<Session> session_;
    std::uint32_t id_;
};

} // namespace

std::shared_ptr<Dispatch> createRemote(const QDBusConnection &bus, const QString &service,
                                       const QString &progId)
{
    auto *iface = bus.isConnected() ? bus.interface() : nullptr;
    if (!iface)
        raise(err::CannotCreateObject);
    // Calls go to the process that owns the name now, by its unique name.
    const QDBusReply<QString> owner = iface->serviceOwner(service);
    if (!owner.isValid() || owner.value().isEmpty())
        raise(err::CannotCreateObject);
    auto session = sessionFor(bus, owner.value());
    return std::make_shared<RemoteObject>(session, session->create(progId));
}

QString objectPathOf(const std::shared_ptr<Dispatch> &object)
{
    auto remote = std::dynamic_pointer_cast<RemoteObject>(object);
    return remote ? objectPath(remote->id()) : QString();
}

} // namespace automation::dbus
