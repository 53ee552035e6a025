#include "automation/dbus/server.h"

#include "automation/dbus/protocol.h"
#include "automation/error.h"
#include "automation/qt/convert.h"

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>

namespace automation::dbus {

using namespace protocol;

ObjectExporter::ObjectExporter(const QDBusConnection &bus, const ObjectFactory &factory, QObject *parent)
    : QDBusVirtualObject(parent), bus_(bus), factory_(factory), watcher_(new QDBusServiceWatcher(this))
{
    watcher_->setConnection(bus_);
    watcher_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString &client) {
        releaseClient(client);
        emit clientLeft(client);
    });
}

ObjectExporter::~ObjectExporter()
{
    if (registered_)
        bus_.unregisterObject(QString::fromLatin1(objectsPath), QDBusConnection::UnregisterTree);
}

bool ObjectExporter::start()
{
    registered_ =
        bus_.registerVirtualObject(QString::fromLatin1(objectsPath), this, QDBusConnection::SubPath);
    return registered_;
}

int ObjectExporter::objectCount(const QString &client) const
{
    return perClient_.value(client);
}

void ObjectExporter::releaseClient(const QString &client)
{
    watcher_->removeWatchedService(client);
    if (!perClient_.contains(client))
        return;
    perClient_.remove(client);
    // Destroy outside the map walk: an object's destructor may do anything.
    std::vector<std::shared_ptr<Dispatch>> gone;
    for (auto it = objects_.begin(); it != objects_.end();) {
        if (it->second.owner == client) {
            gone.push_back(std::move(it->second.object));
            it = objects_.erase(it);
        } else {
            ++it;
        }
    }
}

QString ObjectExporter::introspect(const QString &) const
{
    // Calls never need it; tools get a short description of the one interface.
    return QStringLiteral("  <interface name=\"%1\">\n"
                          "    <method name=\"%2\"><arg type=\"s\" direction=\"in\"/>"
                          "<arg type=\"o\" direction=\"out\"/></method>\n"
                          "  </interface>\n")
        .arg(QLatin1String(objectInterface), QLatin1String(createMethod));
}

void ObjectExporter::watch(const QString &client)
{
    if (perClient_.contains(client))
        return;
    watcher_->addWatchedService(client);
    perClient_.insert(client, 0);
}

std::uint32_t ObjectExporter::exportObject(const std::shared_ptr<Dispatch> &object, const QString &owner)
{
    watch(owner);
    const std::uint32_t id = nextId_++;
    objects_.emplace(id, Entry{object, owner});
    ++perClient_[owner];
    return id;
}

std::shared_ptr<Dispatch> ObjectExporter::lookup(std::uint32_t id, const QString &owner) const
{
    auto it = objects_.find(id);
    if (it == objects_.end() || it->second.owner != owner)
        raise(err::Disconnected);
    return it->second.object;
}

void ObjectExporter::release(const QList<std::uint32_t> &ids, const QString &owner)
{
    if (ids.isEmpty())
        return;
    std::vector<std::shared_ptr<Dispatch>> gone;
    for (std::uint32_t id : ids) {
        auto it = objects_.find(id);
        if (it == objects_.end() || it->second.owner != owner)
            continue;
        gone.push_back(std::move(it->second.object));
        objects_.erase(it);
        --perClient_[owner];
    }
    gone.clear();
    emit objectsReleased(owner);
}

bool ObjectExporter::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString member = message.member();
    const QString path = message.path();
    if (path == QLatin1String(objectsPath)) {
        if (member == QLatin1String(createMethod)) {
            handleCreate(message, connection);
            return true;
        }
        if (member == QLatin1String(releaseMethod)) {
            const QVariantList args = message.arguments();
            try {
                if (args.size() == 1 && args.at(0).metaType() == QMetaType::fromType<QByteArray>()) {
                    const QByteArray payload = args.at(0).toByteArray();
                    Reader reader(payload);
                    release(reader.ids(), message.service());
                }
            } catch (const AutomationError &) {
            }
            return true;
        }
        return false;
    }
    const std::uint32_t id = objectId(path);
    if (id == 0)
        return false;
    if (member == QLatin1String(invokeMethod) || member == QLatin1String(invokeIdMethod)) {
        handleInvoke(id, message, connection);
        return true;
    }
    return false;
}

void ObjectExporter::handleCreate(const QDBusMessage &message, const QDBusConnection &connection)
{
    try {
        const QVariantList args = message.arguments();
        if (args.size() != 1 || args.at(0).metaType() != QMetaType::fromType<QString>())
            raise(err::BadParamCount);
        if (!accepting_)
            raise(err::CannotCreateObject);
        Object object = factory_.create(us(args.at(0).toString()));
        const QString path = objectPath(exportObject(object.ptr(), message.service()));
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
    } catch (const AutomationError &e) {
        connection.send(errorReply(message, e));
    }
}

void ObjectExporter::handleInvoke(std::uint32_t id, const QDBusMessage &message,
                                  const QDBusConnection &connection)
{
    const QString owner = message.service();
    std::vector<Variant> args;
    RefStorage refs;
    try {
        const QVariantList in = message.arguments();
        const bool byId = message.member() == QLatin1String(invokeIdMethod);
        if (in.size() != 1 || in.at(0).metaType() != QMetaType::fromType<QByteArray>())
            raise(err::BadParamCount);
        const QByteArray payload = in.at(0).toByteArray();
        Reader reader(payload);
        release(reader.ids(), owner);
        auto object = lookup(id, owner);

        std::int32_t dispId = 0;
        std::uint8_t kind = 0;
        std::u16string member;
        if (byId) {
            dispId = reader.int32();
        } else {
            kind = reader.byte();
            if (kind > static_cast<std::uint8_t>(CallKind::PropertyPut))
                raise(err::DispTypeMismatch);
            member = reader.text();
        }
        const std::uint32_t n = reader.count();
        args.reserve(n);
        const IdToObject toObject = [&](std::uint32_t i) { return lookup(i, owner); };
        for (std::uint32_t i = 0; i < n; ++i)
            args.push_back(reader.value(refs, toObject));
        if (!reader.atEnd())
            raise(err::DispTypeMismatch);

        Variant result =
            byId ? object->invokeId(dispId, args) : object->invoke(member, static_cast<CallKind>(kind), args);

        // A result is a value: a reference an object hands back reads as its target.
        switch (result.type()) {
        case VarType::Int16Ref:
            result = Variant::int16(result.asInt16());
            break;
        case VarType::TextRef:
            result = Variant::text(result.asText());
            break;
        case VarType::Int16ArrayRef:
        case VarType::TextArrayRef:
            raise(err::DispTypeMismatch);
        default:
            break;
        }
        Writer writer;
        std::size_t outCount = 1;
        for (const auto &a : args)
            outCount += isReference(a.type()) ? 1 : 0;
        writer.count(outCount);
        const ObjectToId toId = [&](const std::shared_ptr<Dispatch> &o) { return exportObject(o, owner); };
        writer.value(result, toId);
        for (const auto &a : args)
            if (isReference(a.type()))
                writer.value(a, toId);
        connection.send(message.createReply(QVariant(writer.bytes())));
    } catch (const AutomationError &e) {
        connection.send(errorReply(message, e));
    } catch (const std::exception &e) {
        connection.send(
            errorReply(message, AutomationError(err::Exception, us(QString::fromLocal8Bit(e.what())))));
    }
}

} // namespace automation::dbus
