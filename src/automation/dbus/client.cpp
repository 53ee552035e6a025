#include "automation/dbus/client.h"

#include "automation/dbus/protocol.h"
#include "automation/error.h"
#include "automation/qt/convert.h"

#include <QCoreApplication>
#include <QDBusObjectPath>
#include <QPointer>
#include <QTimer>

#include <map>

namespace automation::dbus {

using namespace protocol;

namespace {

class Session;

// All sessions of this process, so that releases can be flushed together.
std::map<QString, std::weak_ptr<Session>> &sessions()
{
    // Never destroyed: proxies held in globals die after any local static.
    static auto *map = new std::map<QString, std::weak_ptr<Session>>;
    return *map;
}

// The objects of one serving process reached over one connection.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(const QDBusConnection &bus, QString host, QString key)
        : bus_(bus), host_(std::move(host)), key_(std::move(key))
    {
    }
    ~Session()
    {
        sendReleases();
        auto &map = sessions();
        auto it = map.find(key_);
        if (it != map.end() && it->second.expired())
            map.erase(it);
    }

    const QString &host() const { return host_; }

    // One call; the releases pending go with it. `head` writes what is called.
    template <typename Head>
    QDBusMessage call(const QDBusMessage &base, Head &&head, const std::vector<Variant> &args,
                      const protocol::ObjectToId &toId)
    {
        Writer writer;
        writer.ids(pending_);
        head(writer);
        writer.count(args.size());
        for (const auto &a : args)
            writer.value(a, toId);
        QDBusMessage message = base;
        message.setArguments({QVariant(writer.bytes())});
        pending_.clear();
        return bus_.call(message, QDBus::Block);
    }

    QDBusMessage message(const QString &path, const char *method) const
    {
        QDBusMessage m = QDBusMessage::createMethodCall(host_, path, QLatin1String(objectInterface),
                                                        QLatin1String(method));
        m.setAutoStartService(false);
        return m;
    }

    void releaseLater(std::uint32_t id)
    {
        pending_.append(id);
        if (flushScheduled_ || !QCoreApplication::instance())
            return;
        flushScheduled_ = true;
        std::weak_ptr<Session> weak = weak_from_this();
        QTimer::singleShot(0, QCoreApplication::instance(), [weak] {
            if (auto self = weak.lock()) {
                self->flushScheduled_ = false;
                self->sendReleases();
            }
        });
    }

    void sendReleases()
    {
        // Once the application object is gone the process is ending: the bus
        // releases everything when the connection closes.
        if (pending_.isEmpty() || !QCoreApplication::instance())
            return;
        QDBusMessage message = QDBusMessage::createMethodCall(
            host_, QLatin1String(objectsPath), QLatin1String(objectInterface), QLatin1String(releaseMethod));
        message.setAutoStartService(false);
        Writer writer;
        writer.ids(pending_);
        message.setArguments({QVariant(writer.bytes())});
        pending_.clear();
        bus_.send(message);
    }

private:
    QDBusConnection bus_;
    QString host_;
    QString key_;
    QList<std::uint32_t> pending_;
    bool flushScheduled_ = false;
};

std::shared_ptr<Session> sessionFor(const QDBusConnection &bus, const QString &host)
{
    const QString key = bus.name() + QLatin1Char('\n') + host;
    auto &map = sessions();
    if (auto it = map.find(key); it != map.end())
        if (auto s = it->second.lock())
            return s;
    auto s = std::make_shared<Session>(bus, host, key);
    map[key] = s;
    return s;
}

class RemoteObject : public Dispatch {
public:
    RemoteObject(std::shared_ptr<Session> session, QString path)
        : session_(std::move(session)), path_(std::move(path)), id_(objectId(path_)),
          invoke_(session_->message(path_, invokeMethod)), invokeId_(session_->message(path_, invokeIdMethod))
    {
    }
    ~RemoteObject() override { session_->releaseLater(id_); }

    const QString &path() const { return path_; }
    const Session *session() const { return session_.get(); }

    Variant invoke(std::u16string_view member, CallKind kind, std::vector<Variant> &args) override
    {
        return call(
            invoke_,
            [&](Writer &w) {
                w.byte(static_cast<std::uint8_t>(kind));
                w.text(member);
            },
            args);
    }

    Variant invokeId(std::int32_t dispId, std::vector<Variant> &args) override
    {
        return call(
            invokeId_, [&](Writer &w) { w.int32(dispId); }, args);
    }

private:
    template <typename Head> Variant call(const QDBusMessage &base, Head &&head, std::vector<Variant> &args)
    {
        const ObjectToId toId = [this](const std::shared_ptr<Dispatch> &o) {
            auto remote = std::dynamic_pointer_cast<RemoteObject>(o);
            if (!remote || remote->session() != session_.get())
                raise(err::DispTypeMismatch,
                      u"Only objects of the same contact manager can be passed to it.");
            return remote->id_;
        };
        const QDBusMessage reply = session_->call(base, head, args, toId);
        if (reply.type() != QDBusMessage::ReplyMessage)
            raiseFromReply(reply);

        const QVariantList out = reply.arguments();
        if (out.size() != 1 || out.at(0).metaType() != QMetaType::fromType<QByteArray>())
            raise(err::Unexpected);
        const QByteArray payload = out.at(0).toByteArray();
        Reader reader(payload);
        RefStorage refs;
        const IdToObject toObject = [this](std::uint32_t id) -> std::shared_ptr<Dispatch> {
            return std::make_shared<RemoteObject>(session_, objectPath(id));
        };
        const std::uint32_t n = reader.count();
        if (n < 1)
            raise(err::Unexpected);
        Variant result = reader.value(refs, toObject);
        if (isReference(result.type()))
            raise(err::Unexpected);
        // Write back the by-reference arguments, in order.
        std::uint32_t k = 1;
        for (auto &a : args) {
            if (!isReference(a.type()))
                continue;
            if (k >= n)
                raise(err::Unexpected);
            Variant v = reader.value(refs, toObject);
            if (v.type() != a.type())
                raise(err::Unexpected);
            switch (a.type()) {
            case VarType::Int16Ref:
                a.assignRef(v.asInt16());
                break;
            case VarType::TextRef:
                a.assignRef(v.asText());
                break;
            case VarType::Int16ArrayRef:
                a.int16Array() = v.int16Array();
                break;
            case VarType::TextArrayRef:
                a.textArray() = v.textArray();
                break;
            default:
                break;
            }
            ++k;
        }
        return result;
    }

    std::shared_ptr<Session> session_;
    QString path_;
    std::uint32_t id_;
    QDBusMessage invoke_, invokeId_;
};

} // namespace

std::shared_ptr<Dispatch> createRemote(const QDBusConnection &bus, const QString &service,
                                       const QString &progId)
{
    if (!bus.isConnected())
        raise(err::CannotCreateObject);
    QDBusMessage message = QDBusMessage::createMethodCall(
        service, QLatin1String(objectsPath), QLatin1String(objectInterface), QLatin1String(createMethod));
    message.setAutoStartService(false);
    message.setArguments({progId});
    const QDBusMessage reply = bus.call(message, QDBus::Block);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        if (reply.errorName() == QLatin1String(errorName))
            raiseFromReply(reply);
        raise(err::CannotCreateObject);
    }
    const QVariantList out = reply.arguments();
    if (out.size() != 1 || out.at(0).metaType() != QMetaType::fromType<QDBusObjectPath>())
        raise(err::CannotCreateObject);
    auto session = sessionFor(bus, reply.service());
    return std::make_shared<RemoteObject>(session, out.at(0).value<QDBusObjectPath>().path());
}

QString objectPathOf(const std::shared_ptr<Dispatch> &object)
{
    auto remote = std::dynamic_pointer_cast<RemoteObject>(object);
    return remote ? remote->path() : QString();
}

void flushReleases()
{
    std::vector<std::shared_ptr<Session>> live;
    for (auto &[key, weak] : sessions())
        if (auto s = weak.lock())
            live.push_back(std::move(s));
    for (auto &s : live)
        s->sendReleases();
}

} // namespace automation::dbus
