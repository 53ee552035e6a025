/*
 * Turns calls, replies and failures into bytes or D-Bus messages and back. A Writer puts a type
 * tag before each value and stores numbers in little-endian order; a Reader checks every length
 * against the bytes that are left and charges a memory budget before it builds anything.
 * writeReply and readReply must agree on the order: the result first, then the final values of the
 * by-reference arguments. Failures travel as an error reply that carries a number, which
 * raiseFromReply raises again on the calling side.
 */
#include "automation/dbus/protocol.h"

#include "automation/error.h"
#include "automation/qt/convert.h"

#include <QDBusError>
#include <QtEndian>

#include <charconv>
#include <cstring>
#include <new>

namespace automation::dbus::protocol {

namespace {
const QString objectsPrefix = QStringLiteral("/o/");

// What a by-reference value's storage takes besides the value (a list node).
constexpr std::size_t refNodeBytes = 2 * sizeof(void *);
} // namespace

QString objectPath(std::uint32_t id)
{
    return objectsPrefix + QString::number(id);
}

// Returns 0 for any path that is not an object path, so 0 cannot serve as a usable id: "/o/7"
// gives 7, "/x/7" gives 0.
std::uint32_t objectId(const QString &path)
{
    if (!path.startsWith(objectsPrefix))
        return 0;
    bool ok = false;
    const uint id = QStringView(path).mid(objectsPrefix.size()).toUInt(&ok);
    return ok ? id : 0;
}

std::uint32_t objectId(std::string_view path)
{
    constexpr std::string_view prefix = "/o/";
    if (path.substr(0, prefix.size()) != prefix)
        return 0;
    const std::string_view digits = path.substr(prefix.size());
    std::uint32_t id = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    // Requiring the end of the digits refuses "/o/7x"; an empty number or one over 32 bits fails
    // through ec.
    return ec == std::errc() && end == digits.data() + digits.size() ? id : 0;
}

// These types are the ones whose final values travel back in a reply, so writeReply and readReply
// both select arguments with this test.
bool isReference(VarType type)
{
    switch (type) {
    case VarType::Int16Ref:
    case VarType::TextRef:
    case VarType::Int16ArrayRef:
    case VarType::TextArrayRef:
        return true;
    default:
        return false;
    }
}

// ------------------------------------------------------------------ Writer

template <typename T> void Writer::raw(T v)
{
    const T le = qToLittleEndian(v);
    buf_.append(reinterpret_cast<const char *>(&le), sizeof le);
}

void Writer::u32(std::uint32_t v)
{
    raw(v);
}
void Writer::int32(std::int32_t v)
{
    raw(v);
}

// The length counts UTF-16 units, not bytes: "Hi" is written as the number 2 followed by four
// bytes, eight bytes in all.
void Writer::text(std::u16string_view t)
{
    u32(static_cast<std::uint32_t>(t.size()));
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        buf_.append(reinterpret_cast<const char *>(t.data()), qsizetype(t.size() * 2));
    } else {
        for (char16_t c : t)
            raw(std::uint16_t(c));
    }
}

void Writer::ids(const QList<std::uint32_t> &ids)
{
    count(std::size_t(ids.size()));
    for (std::uint32_t id : ids)
        u32(id);
}

// A reference is written as its own tag followed by the value it points to, so the reader can
// rebuild it as a reference. An object travels only as the id that toId returns.
void Writer::value(const Variant &value, const ObjectToId &toId)
{
    const VarType type = value.type();
    buf_.append(static_cast<char>(type));
    switch (type) {
    case VarType::Empty:
        break;
    case VarType::Int16:
    case VarType::Int16Ref:
        raw(value.asInt16());
        break;
    case VarType::Int32:
        raw(value.asInt32());
        break;
    case VarType::Bool:
        // Any non-zero truth value is written as 1, because the reader refuses a byte above 1.
        buf_.append(char(value.asBool() != 0 ? 1 : 0));
        break;
    case VarType::Text:
    case VarType::TextRef:
        text(value.asText());
        break;
    case VarType::Date: {
        std::uint64_t bits;
        const double d = value.asDate().value;
        // Copies the bits of the double, so the date arrives exactly as it was, without rounding.
        std::memcpy(&bits, &d, sizeof bits);
        raw(bits);
        break;
    }
    case VarType::Int16ArrayRef: {
        const auto &a = value.int16Array();
        count(a.size());
        for (std::int16_t v : a)
            raw(v);
        break;
    }
    case VarType::TextArrayRef: {
        const auto &a = value.textArray();
        count(a.size());
        for (const auto &t : a)
            text(t);
        break;
    }
    case VarType::Object:
        u32(toId(value.asObject()));
        break;
    }
}

// ------------------------------------------------------------------ Reader

template <typename T> T Reader::raw()
{
    // Compares the bytes left before anything is read, so a cut-off message raises an error. The
    // copy that follows also allows p_ to be unaligned.
    if (end_ - p_ < qsizetype(sizeof(T)))
        raise(err::DispTypeMismatch);
    T v;
    std::memcpy(&v, p_, sizeof v);
    p_ += sizeof v;
    return qFromLittleEndian(v);
}

std::uint32_t Reader::u32()
{
    return raw<std::uint32_t>();
}
std::uint8_t Reader::byte()
{
    return raw<std::uint8_t>();
}
std::int32_t Reader::int32()
{
    return raw<std::int32_t>();
}

// The budget only shrinks over the life of a reader, so many small values are limited as strictly
// as one large one. Comparing first keeps the subtraction from wrapping below zero.
void Reader::charge(std::uint64_t bytes)
{
    if (bytes > budget_)
        raise(err::OutOfMemory, us(QStringLiteral("The message is too large: its values would take more than "
                                                  "%1 bytes once read.")
                                       .arg(maxDecodedBytes)));
    budget_ -= std::size_t(bytes);
}

// Reads an element count and vets it before the caller allocates. `encoded` is the least number of
// bytes an element takes in the message, `decoded` what it takes in memory. A count of 1000 ids
// needs 4000 bytes still to come, or the call raises.
std::uint32_t Reader::count(std::size_t encoded, std::size_t decoded)
{
    const std::uint32_t n = u32();
    // Multiplied in 64 bits: in 32 bits a huge count could wrap to a small product and pass.
    if (std::uint64_t(n) * encoded > size())
        raise(err::DispTypeMismatch);
    charge(std::uint64_t(n) * decoded);
    return n;
}

std::uint32_t Reader::valueCount()
{
    // The smallest value is a type tag alone; each becomes a Variant.
    return count(1, sizeof(Variant));
}

std::u16string Reader::text()
{
    // count() has already proved that 2 * n bytes are there, so the copy below needs no check of
    // its own.
    const std::uint32_t n = count(sizeof(char16_t), sizeof(char16_t));
    std::u16string t(n, u'\0');
    std::memcpy(t.data(), p_, std::size_t(n) * 2);
    p_ += std::size_t(n) * 2;
    if constexpr (Q_BYTE_ORDER != Q_LITTLE_ENDIAN)
        for (auto &c : t)
            c = char16_t(qFromLittleEndian(std::uint16_t(c)));
    return t;
}

QList<std::uint32_t> Reader::ids()
{
    const std::uint32_t n = count(sizeof(std::uint32_t), sizeof(std::uint32_t));
    QList<std::uint32_t> list;
    for (std::uint32_t i = 0; i < n; ++i)
        list.append(u32());
    return list;
}

// Reference values are stored in refs and the Variant returned points there, so refs must outlive
// it. Ids of objects are resolved through toObject.
Variant Reader::value(RefStorage &refs, const IdToObject &toObject)
{
    if (p_ == end_)
        raise(err::DispTypeMismatch);
    // Goes through unsigned char so that a tag byte of 128 or more does not turn negative where
    // char is signed.
    const auto type = static_cast<VarType>(static_cast<unsigned char>(*p_++));
    switch (type) {
    case VarType::Empty:
        return {};
    case VarType::Int16:
        return Variant::int16(raw<std::int16_t>());
    case VarType::Int32:
        return Variant::int32(raw<std::int32_t>());
    case VarType::Bool: {
        const auto b = raw<std::uint8_t>();
        if (b > 1)
            raise(err::DispTypeMismatch);
        return Variant::boolean(b == 1);
    }
    case VarType::Text:
        return Variant::text(text());
    case VarType::Date: {
        const auto bits = raw<std::uint64_t>();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return Variant::date(Date{d});
    }
    case VarType::Int16Ref:
        // Charged before storing, as a list node costs far more than the two bytes in the message.
        charge(refNodeBytes + sizeof(std::int16_t));
        return Variant::int16Ref(refs.int16s.emplace_back(raw<std::int16_t>()));
    case VarType::TextRef:
        charge(refNodeBytes + sizeof(std::u16string));
        return Variant::textRef(refs.texts.emplace_back(text()));
    case VarType::Int16ArrayRef: {
        charge(refNodeBytes + sizeof(std::vector<std::int16_t>));
        const std::uint32_t n = count(sizeof(std::int16_t), sizeof(std::int16_t));
        // The vector is filled in place after it joins the list, so the reference taken below is
        // to its final address.
        auto &a = refs.int16Arrays.emplace_back();
        for (std::uint32_t i = 0; i < n; ++i)
            a.push_back(raw<std::int16_t>());
        return Variant::int16ArrayRef(a);
    }
    case VarType::TextArrayRef: {
        charge(refNodeBytes + sizeof(std::vector<std::u16string>));
        // The smallest text is its length alone.
        const std::uint32_t n = count(sizeof(std::uint32_t), sizeof(std::u16string));
        auto &a = refs.textArrays.emplace_back();
        for (std::uint32_t i = 0; i < n; ++i)
            a.push_back(text());
        return Variant::textArrayRef(a);
    }
    case VarType::Object:
        return Variant::object(toObject(u32()));
    }
    // Reached by a tag that matches no case, since the byte is cast to the enum unchecked.
    raise(err::DispTypeMismatch);
}

// ------------------------------------------------------------------ calls and replies

const char *methodOf(CallForm form)
{
    switch (form) {
    case CallForm::InvokeId:
        return invokeIdMethod;
    case CallForm::InvokeVia:
        return invokeViaMethod;
    case CallForm::Invoke:
        break;
    }
    return invokeMethod;
}

// Compares with the names methodOf returns, so both directions share one table. *form is left
// untouched when the method is unknown.
bool callFormOf(std::string_view method, CallForm *form)
{
    for (CallForm f : {CallForm::Invoke, CallForm::InvokeId, CallForm::InvokeVia})
        if (method == methodOf(f)) {
            *form = f;
            return true;
        }
    return false;
}

// Layout by form: InvokeId has a dispatch ID; Invoke has a kind byte and the member name;
// InvokeVia puts a property name before those two. The argument count and the arguments follow in
// each form. By-reference arguments point into refs, which must live until the reply has been
// written.
CallRequest readCall(Reader &reader, CallForm form, RefStorage &refs, const IdToObject &toObject)
{
    CallRequest call;
    if (form == CallForm::InvokeId) {
        call.dispId = reader.int32();
    } else {
        if (form == CallForm::InvokeVia)
            call.property = reader.text();
        const std::uint8_t kind = reader.byte();
        // PropertyPut is the highest kind accepted; checking before the cast keeps other numbers
        // out of the enum.
        if (kind > static_cast<std::uint8_t>(CallKind::PropertyPut))
            raise(err::DispTypeMismatch);
        call.kind = static_cast<CallKind>(kind);
        call.member = reader.text();
    }
    const std::uint32_t n = reader.valueCount();
    for (std::uint32_t i = 0; i < n; ++i)
        call.args.push_back(reader.value(refs, toObject));
    // Bytes left over mean that the two sides disagree about the layout, so the call is refused.
    if (!reader.atEnd())
        raise(err::DispTypeMismatch);
    return call;
}

// With arguments Int32, TextRef and Int16Ref the reply holds three values: the result, the text
// and the 16-bit number. The Int32 is not sent back, as the callee cannot change it for the
// caller.
QByteArray writeReply(Variant result, const std::vector<Variant> &args, const ObjectToId &toId)
{
    // A result is a value: a reference an object hands back reads as its target.
    switch (result.type()) {
    case VarType::Int16Ref:
        result = Variant::int16(result.asInt16());
        break;
    case VarType::TextRef:
        result = Variant::text(result.asText());
        break;
    case VarType::Int16ArrayRef:
    // An array exists here only as a reference and has no plain value type to turn into, so it
    // cannot be a result.
    case VarType::TextArrayRef:
        raise(err::DispTypeMismatch);
    default:
        break;
    }
    Writer writer;
    std::size_t count = 1;
    for (const auto &a : args)
        count += isReference(a.type()) ? 1 : 0;
    writer.count(count);
    writer.value(result, toId);
    for (const auto &a : args)
        if (isReference(a.type()))
            writer.value(a, toId);
    return writer.bytes();
}

// Writes the returned values into the caller's own by-reference arguments and returns the result.
// Arguments are assigned as they are read, so a reply that fails halfway leaves the earlier ones
// already changed.
Variant readReply(Reader reader, std::vector<Variant> &args, const IdToObject &toObject)
{
    // Local storage is enough: the values are copied into the caller's arguments, and a result
    // that would point into it is refused.
    RefStorage refs;
    const std::uint32_t n = reader.valueCount();
    if (n < 1)
        raise(err::Unexpected);
    Variant result = reader.value(refs, toObject);
    if (isReference(result.type()))
        raise(err::Unexpected);
    // The final values of the by-reference arguments, in order.
    std::uint32_t k = 1;
    for (auto &a : args) {
        if (!isReference(a.type()))
            continue;
        if (k >= n)
            raise(err::Unexpected);
        Variant v = reader.value(refs, toObject);
        // The type must match exactly, because the accessors below are chosen by the argument's
        // type and applied to v.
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
    if (k != n || !reader.atEnd())
        raise(err::Unexpected);
    return result;
}

// ------------------------------------------------------------------ errors

AutomationError failureOf(std::exception_ptr thrown)
{
    try {
        std::rethrow_exception(std::move(thrown));
    } catch (const AutomationError &e) {
        return e;
    } catch (const std::bad_alloc &) {
        return AutomationError(err::OutOfMemory, standardDescription(err::OutOfMemory));
    } catch (const std::exception &e) {
        return AutomationError(err::Exception, us(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        return AutomationError(err::Unexpected, standardDescription(err::Unexpected));
    }
}

QDBusMessage errorReply(const QDBusMessage &call, const AutomationError &error, const QString &name)
{
    QDBusMessage reply = call.createErrorReply(name, qs(error.description()));
    // The body reads (description, number): the description goes first by itself.
    reply.setArguments({int(error.number())});
    return reply;
}

// Does not return: every path raises. The most specific source wins, so a number carried in the
// reply is used before the error name, and the name before the general type.
void raiseFromReply(const QDBusMessage &reply)
{
    const QString name = reply.errorName();
    const QVariantList args = reply.arguments();
    // The number is read from the end, so a body with the number alone also works and gives an
    // empty description.
    if (name == QLatin1String(errorName) && !args.isEmpty() &&
        args.last().metaType() == QMetaType::fromType<int>())
        raise(args.last().toInt(), args.size() >= 2 ? us(args.first().toString()) : std::u16string());
    // A failure that D-Bus names (access denied) carries its number the same way.
    if (args.size() == 2 && args.first().metaType() == QMetaType::fromType<QString>() &&
        args.last().metaType() == QMetaType::fromType<int>())
        raise(args.last().toInt(), us(args.first().toString()));
    // Compared by name because QDBusError has no type of its own for this error.
    if (name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        raise(err::ServerUnavailable);
    switch (QDBusError(reply).type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoReply:
    case QDBusError::Disconnected:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::NoServer:
        raise(err::ServerUnavailable);
    // The process answered but no longer has the object, which is told apart from a process that
    // cannot be reached.
    case QDBusError::UnknownObject:
        raise(err::Disconnected);
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownInterface:
        raise(err::MemberNotFound);
    case QDBusError::InvalidArgs:
    case QDBusError::InvalidSignature:
        raise(err::DispTypeMismatch);
    default:
        break;
    }
    // An error without a mapping keeps its D-Bus name and message in the description, so the cause
    // can still be read.
    raise(err::Exception, us(name + QLatin1String(": ") + reply.errorMessage()));
}

} // namespace automation::dbus::protocol
