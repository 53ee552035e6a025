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
    : QDBusVirtualObject(parent), bus_(bus), factory_(factory),
      watcher_(new QDBusServiceWatcher(this))
{
    registerTypes();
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
    registered_ = bus_.registerVirtualObject(QString::fromLatin1(objectsPath), this, QDBusConnection::SubPath);
    return registered_;
}

int ObjectExporter::objectCount(const QString &client) const { return perClient_.value(client); }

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

QString ObjectExporter::exportObject(const std::shared_ptr<Dispatch> &object, const QString &owner)
{
    watch(owner);
    const std::uint32_t id = nextId_++;
    objects_.emplace(id, Entry{object, owner});
    ++perClient_[owner];
    return objectPath(id);
}

std::shared_ptr<Dispatch> ObjectExporter::lookup(const QString &path, const QString &owner) const
{
    return lookup(objectId(path), owner);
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
                if (!args.isEmpty())
                    release(readIdList(args.at(0)), message.service());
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
        const QString path = exportObject(object.ptr(), message.service());
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
    } catch (const AutomationError &e) {
        connection.send(errorReply(message, e));
    }
}

void ObjectExporter::handleInvoke(std::uint32_t id, const QDBusMessage &message, const QDBusConnection &connection)
{
    const QString owner = message.service();
    std::vector<Variant> args;
    RefStorage refs;
    try {
        const QVariantList in = message.arguments();
        const bool byId = message.member() == QLatin1String(invokeIdMethod);
        if (in.size() != 5)
            raise(err::BadParamCount);
        release(readIdList(in.at(4)), owner);
        auto object = lookup(id, owner);

        const QByteArray tags = in.at(2).toByteArray();
        const QVariantList values = readValueList(in.at(3));
        if (tags.size() != values.size())
            raise(err::BadParamCount);
        args.reserve(static_cast<std::size_t>(values.size()));
        const PathToObject toObject = [&](const QString &p) { return lookup(p, owner); };
        for (qsizetype i = 0; i < values.size(); ++i)
            args.push_back(decode(tags.at(i), values.at(i), refs, toObject));

        Variant result;
        if (byId) {
            if (in.at(0).metaType() != QMetaType::fromType<int>())
                raise(err::DispTypeMismatch);
            result = object->invokeId(in.at(0).toInt(), args);
        } else {
            if (in.at(0).metaType() != QMetaType::fromType<QString>() ||
                in.at(1).metaType() != QMetaType::fromType<uchar>())
                raise(err::DispTypeMismatch);
            const QString member = in.at(0).toString();
            const uchar kind = in.at(1).value<uchar>();
            if (kind > static_cast<uchar>(CallKind::PropertyPut))
                raise(err::DispTypeMismatch);
            const std::u16string_view name(reinterpret_cast<const char16_t *>(member.utf16()),
                                           static_cast<std::size_t>(member.size()));
            result = object->invoke(name, static_cast<CallKind>(kind), args);
        }

        // A result is a value: a reference an object hands back reads as its target.
        switch (result.type()) {
        case VarType::Int16Ref: result = Variant::int16(result.asInt16()); break;
        case VarType::TextRef: result = Variant::text(result.asText()); break;
        case VarType::Int16ArrayRef:
        case VarType::TextArrayRef: raise(err::DispTypeMismatch);
        default: break;
        }
        QByteArray outTags;
        QVariantList outValues;
        const ObjectToPath toPath = [&](const std::shared_ptr<Dispatch> &o) { return exportObject(o, owner); };
        encode(result, outTags, outValues, toPath);
        for (const auto &a : args)
            if (isReference(a.type()))
                encode(a, outTags, outValues, toPath);
        connection.send(message.createReply({outTags, QVariant::fromValue(outValues)}));
    } catch (const AutomationError &e) {
        connection.send(errorReply(message, e));
    } catch (const std::exception &e) {
        connection.send(errorReply(message, AutomationError(err::Exception, us(QString::fromLocal8Bit(e.what())))));
    }
}

} // namespace automation::dbus
