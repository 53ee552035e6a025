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
    static std::map<QString, std::weak_ptr<Session>> map;
    return map;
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

    QDBusMessage call(const QString &path, const char *method, const QVariant &first, uchar kind,
                      const QByteArray &tags, const QVariantList &values)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(host_, path, QLatin1String(objectInterface),
                                                              QLatin1String(method));
        message.setAutoStartService(false);
        QList<uint> released;
        released.swap(pending_);
        message.setArguments({first, QVariant::fromValue(kind), tags, QVariant::fromValue(values),
                              QVariant::fromValue(released)});
        return bus_.call(message, QDBus::Block);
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
        if (pending_.isEmpty())
            return;
        QDBusMessage message = QDBusMessage::createMethodCall(
            host_, QLatin1String(objectsPath), QLatin1String(objectInterface), QLatin1String(releaseMethod));
        message.setAutoStartService(false);
        message.setArguments({QVariant::fromValue(pending_)});
        pending_.clear();
        bus_.send(message);
    }

private:
    QDBusConnection bus_;
    QString host_;
    QString key_;
    QList<uint> pending_;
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
        : session_(std::move(session)), path_(std::move(path)), id_(objectId(path_))
    {
    }
    ~RemoteObject() override { session_->releaseLater(id_); }

    const QString &path() const { return path_; }
    const Session *session() const { return session_.get(); }

    Variant invoke(std::u16string_view member, CallKind kind, std::vector<Variant> &args) override
    {
        const QString name = QString::fromUtf16(member.data(), static_cast<qsizetype>(member.size()));
        return call(invokeMethod, name, static_cast<uchar>(kind), args);
    }

    Variant invokeId(std::int32_t dispId, std::vector<Variant> &args) override
    {
        return call(invokeIdMethod, int(dispId), 0, args);
    }

private:
    Variant call(const char *method, const QVariant &first, uchar kind, std::vector<Variant> &args)
    {
        QByteArray tags;
        QVariantList values;
        tags.reserve(static_cast<qsizetype>(args.size()));
        values.reserve(static_cast<qsizetype>(args.size()));
        const ObjectToPath toPath = [this](const std::shared_ptr<Dispatch> &o) {
            auto remote = std::dynamic_pointer_cast<RemoteObject>(o);
            if (!remote || remote->session() != session_.get())
                raise(err::DispTypeMismatch, u"Only objects of the same contact manager can be passed to it.");
            return remote->path();
        };
        for (const auto &a : args)
            encode(a, tags, values, toPath);

        const QDBusMessage reply = session_->call(path_, method, first, kind, tags, values);
        if (reply.type() != QDBusMessage::ReplyMessage)
            raiseFromReply(reply);

        const QVariantList out = reply.arguments();
        if (out.size() != 2)
            raise(err::Unexpected);
        const QByteArray outTags = out.at(0).toByteArray();
        const QVariantList outValues = readValueList(out.at(1));
        if (outTags.isEmpty() || outTags.size() != outValues.size() ||
            isReference(static_cast<VarType>(outTags.at(0))))
            raise(err::Unexpected);
        RefStorage refs;
        const PathToObject toObject = [this](const QString &p) -> std::shared_ptr<Dispatch> {
            return std::make_shared<RemoteObject>(session_, p);
        };
        Variant result = decode(outTags.at(0), outValues.at(0), refs, toObject);
        // Write back the by-reference arguments, in order.
        qsizetype k = 1;
        for (auto &a : args) {
            if (!isReference(a.type()))
                continue;
            if (k >= outValues.size() || outTags.at(k) != static_cast<char>(a.type()))
                raise(err::Unexpected);
            Variant v = decode(outTags.at(k), outValues.at(k), refs, toObject);
            switch (a.type()) {
            case VarType::Int16Ref: a.assignRef(v.asInt16()); break;
            case VarType::TextRef: a.assignRef(v.asText()); break;
            case VarType::Int16ArrayRef: a.int16Array() = v.int16Array(); break;
            case VarType::TextArrayRef: a.textArray() = v.textArray(); break;
            default: break;
            }
            ++k;
        }
        return result;
    }

    std::shared_ptr<Session> session_;
    QString path_;
    std::uint32_t id_;
};

} // namespace

std::shared_ptr<Dispatch> createRemote(const QDBusConnection &bus, const QString &service, const QString &progId)
{
    registerTypes();
    if (!bus.isConnected())
        raise(err::CannotCreateObject);
    QDBusMessage message = QDBusMessage::createMethodCall(service, QLatin1String(objectsPath),
                                                          QLatin1String(objectInterface),
                                                          QLatin1String(createMethod));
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
