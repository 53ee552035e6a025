#include "automation/dbus/protocol.h"

#include "automation/error.h"
#include "automation/qt/convert.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QStringList>

#include <mutex>

namespace automation::dbus::protocol {

namespace {
const QString objectsPrefix = QStringLiteral("/o/");

[[noreturn]] void mismatch() { raise(err::DispTypeMismatch); }

template <typename T> T take(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<T>())
        mismatch();
    return value.value<T>();
}

template <typename T> T takeList(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<T>())
        return value.value<T>();
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return qdbus_cast<T>(value.value<QDBusArgument>());
    mismatch();
}
} // namespace

QString objectPath(std::uint32_t id) { return objectsPrefix + QString::number(id); }

std::uint32_t objectId(const QString &path)
{
    if (!path.startsWith(objectsPrefix))
        return 0;
    bool ok = false;
    const uint id = QStringView(path).mid(objectsPrefix.size()).toUInt(&ok);
    return ok ? id : 0;
}

bool isReference(VarType type)
{
    switch (type) {
    case VarType::Int16Ref:
    case VarType::TextRef:
    case VarType::Int16ArrayRef:
    case VarType::TextArrayRef: return true;
    default: return false;
    }
}

void encode(const Variant &value, QByteArray &tags, QVariantList &values, const ObjectToPath &toPath)
{
    const VarType type = value.type();
    tags.append(static_cast<char>(type));
    switch (type) {
    case VarType::Empty: values.append(QVariant::fromValue(uchar(0))); break;
    case VarType::Int16:
    case VarType::Int16Ref: values.append(QVariant::fromValue(short(value.asInt16()))); break;
    case VarType::Int32: values.append(QVariant::fromValue(int(value.asInt32()))); break;
    case VarType::Bool: values.append(QVariant::fromValue(value.asBool() != 0)); break;
    case VarType::Text:
    case VarType::TextRef: values.append(QVariant::fromValue(qs(value.asText()))); break;
    case VarType::Date: values.append(QVariant::fromValue(value.asDate().value)); break;
    case VarType::Int16ArrayRef: {
        const auto &a = value.int16Array();
        QList<short> list(a.begin(), a.end());
        values.append(QVariant::fromValue(list));
        break;
    }
    case VarType::TextArrayRef: {
        QStringList list;
        list.reserve(static_cast<qsizetype>(value.textArray().size()));
        for (const auto &t : value.textArray())
            list.append(qs(t));
        values.append(QVariant::fromValue(list));
        break;
    }
    case VarType::Object: values.append(QVariant::fromValue(QDBusObjectPath(toPath(value.asObject())))); break;
    }
}

Variant decode(char tag, const QVariant &value, RefStorage &refs, const PathToObject &toObject)
{
    switch (static_cast<VarType>(tag)) {
    case VarType::Empty: return {};
    case VarType::Int16: return Variant::int16(take<short>(value));
    case VarType::Int32: return Variant::int32(take<int>(value));
    case VarType::Bool: return Variant::boolean(take<bool>(value));
    case VarType::Text: return Variant::text(us(take<QString>(value)));
    case VarType::Date: return Variant::date(Date{take<double>(value)});
    case VarType::Int16Ref: return Variant::int16Ref(refs.int16s.emplace_back(take<short>(value)));
    case VarType::TextRef: return Variant::textRef(refs.texts.emplace_back(us(take<QString>(value))));
    case VarType::Int16ArrayRef: {
        const auto list = takeList<QList<short>>(value);
        return Variant::int16ArrayRef(refs.int16Arrays.emplace_back(list.begin(), list.end()));
    }
    case VarType::TextArrayRef: {
        const auto list = takeList<QStringList>(value);
        auto &target = refs.textArrays.emplace_back();
        target.reserve(static_cast<std::size_t>(list.size()));
        for (const auto &t : list)
            target.push_back(us(t));
        return Variant::textArrayRef(target);
    }
    case VarType::Object: return Variant::object(toObject(take<QDBusObjectPath>(value).path()));
    }
    mismatch();
}

QVariantList readValueList(const QVariant &argument) { return takeList<QVariantList>(argument); }

QList<std::uint32_t> readIdList(const QVariant &argument)
{
    const auto list = takeList<QList<uint>>(argument);
    return QList<std::uint32_t>(list.begin(), list.end());
}

QDBusMessage errorReply(const QDBusMessage &call, const AutomationError &error)
{
    QDBusMessage reply = call.createErrorReply(QString::fromLatin1(errorName), qs(error.description()));
    // The body reads (description, number): the description goes first by itself.
    reply.setArguments({int(error.number())});
    return reply;
}

void raiseFromReply(const QDBusMessage &reply)
{
    const QString name = reply.errorName();
    const QVariantList args = reply.arguments();
    if (name == QLatin1String(errorName) && !args.isEmpty() && args.last().metaType() == QMetaType::fromType<int>())
        raise(args.last().toInt(), args.size() >= 2 ? us(args.first().toString()) : std::u16string());
    if (name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        raise(err::ServerUnavailable);
    switch (QDBusError(reply).type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoReply:
    case QDBusError::Disconnected:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::NoServer: raise(err::ServerUnavailable);
    case QDBusError::UnknownObject: raise(err::Disconnected);
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownInterface: raise(err::MemberNotFound);
    case QDBusError::InvalidArgs:
    case QDBusError::InvalidSignature: raise(err::DispTypeMismatch);
    default: break;
    }
    raise(err::Exception, us(name + QLatin1String(": ") + reply.errorMessage()));
}

void registerTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qDBusRegisterMetaType<QList<short>>();
        qDBusRegisterMetaType<QList<uint>>();
    });
}

} // namespace automation::dbus::protocol
