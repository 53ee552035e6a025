// The wire format of automation calls over D-Bus, shared by the client proxies
// and the server-side export.
//
// Objects live under objectsPath in the serving process; each object handed
// to a client gets a path objectsPath/<id> of its own, owned by that client.
//
//   objectsPath    Create(s progId) -> (o)
//   objectsPath/N  Invoke(ay payload) -> (ay payload)
//                  InvokeId(ay payload) -> (ay payload)
//                  InvokeVia(ay payload) -> (ay payload)
//   objectsPath    Release(ay payload)    (no reply)
//   objectsPath    OpenChannel() -> (h)   a private channel (see below)
//
// A call's payload holds the ids of the objects the caller let go since its
// last message (so releases ride on the next call instead of costing messages
// of their own), then what is called (Invoke: the call kind and the member
// name; InvokeId: the dispatch ID; InvokeVia: the name of an object-valued
// property, then what Invoke holds), then the arguments. A reply's payload
// holds the result, then the final value of every by-reference argument, in
// argument order.
//
// InvokeVia is two calls in one message: the property is read (no
// arguments) and the call made on the object it gives, which is let go right
// after (it is never handed out). The reply is the second call's; a failure
// is the first one's that fails (a property that gives no object fails as
// calling an unset object does), and nothing after it runs. Each
// value is written with its type tag, so every automation type keeps its type
// both ways (a 16-bit integer stays one, a by-reference argument stays one).
// One byte array per message keeps the marshalling cheap on both sides.
//
// Payload layout (little-endian): u32 count, then count u32 object ids (calls
// only); Invoke: u8 CallKind, then the member name as a text; InvokeId: i32
// dispatch ID; InvokeVia: the property as a text, then u8 CallKind and the
// member name; then u32 count, then count values, each a u8 VarType tag
// followed by
//   Empty: nothing            Int16, Int16Ref: i16       Int32: i32
//   Bool: u8 (0 or 1)         Date: f64                  Object: u32 id
//   Text, TextRef: u32 length, then that many UTF-16 code units
//   Int16ArrayRef: u32 n, n x i16     TextArrayRef: u32 n, n texts as above
//
// A failure comes back as an error named errorName whose arguments are the
// description and the number.
//
// The private channel: OpenChannel, asked on the session bus, hands the caller
// one end of a connected Unix socket pair whose other end the serving process
// keeps. On it the two speak D-Bus peer to peer (no bus daemon in between):
// Create, Invoke, InvokeId and Release as above, the same payloads, the same
// errors. Objects made over a channel belong to it (and to the program that
// asked for it) and are released when it closes. Only the program's own user
// gets a channel: the serving process checks the caller's user with the bus,
// and the socket pair never appears in the file system.
#pragma once

#include "automation/dispatch.h"
#include "automation/error.h"
#include "automation/variant.h"

#include <QByteArray>
#include <QDBusMessage>
#include <QList>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <string_view>
#include <vector>

namespace automation::dbus::protocol {

inline constexpr char objectsPath[] = "/o";
inline constexpr char objectInterface[] = "example.quorvane.Automation";
inline constexpr char errorName[] = "example.quorvane.Automation.Error";

inline constexpr char createMethod[] = "Create";
inline constexpr char invokeMethod[] = "Invoke";
inline constexpr char invokeIdMethod[] = "InvokeId";
inline constexpr char invokeViaMethod[] = "InvokeVia";
inline constexpr char releaseMethod[] = "Release";
inline constexpr char openChannelMethod[] = "OpenChannel";

// The contact manager's own control interface (event registration, close
// requests, and what its user does by hand).
inline constexpr char controlPath[] = "/control";
inline constexpr char controlInterface[] = "example.quorvane.ContactManager.Control";
inline constexpr char closeSignal[] = "CloseRequested";

QString objectPath(std::uint32_t id);
// The id of objectsPath/<id>; 0 for any other path.
std::uint32_t objectId(const QString &path);
std::uint32_t objectId(std::string_view path);

bool isReference(VarType type);

// Turns a local object into an id (client: its proxy's; server: a new
// export), and an id back into an object. Both raise AutomationError when
// they cannot.
using ObjectToId = std::function<std::uint32_t(const std::shared_ptr<Dispatch> &)>;
using IdToObject = std::function<std::shared_ptr<Dispatch>(std::uint32_t)>;

class Writer {
public:
    void ids(const QList<std::uint32_t> &ids);
    void count(std::size_t n) { u32(static_cast<std::uint32_t>(n)); }
    void byte(std::uint8_t b) { buf_.append(static_cast<char>(b)); }
    void int32(std::int32_t v);
    void text(std::u16string_view t);
    void value(const Variant &value, const ObjectToId &toId);
    const QByteArray &bytes() const { return buf_; }

private:
    void u32(std::uint32_t v);
    template <typename T> void raw(T v);
    QByteArray buf_;
};

// Storage for the by-reference arguments that a server call hands to the
// object (addresses stay put while the call runs).
struct RefStorage {
    std::list<std::int16_t> int16s;
    std::list<std::u16string> texts;
    std::list<std::vector<std::int16_t>> int16Arrays;
    std::list<std::vector<std::u16string>> textArrays;
};

// What the values read from one payload may take in memory, at most. Once
// read, a value takes more than its bytes on the wire (an Empty value is one
// byte there and a Variant here; an empty text in an array, four bytes and a
// string), so the largest payload could otherwise take many times its size.
// Far above any call or reply a program makes (a call of the largest payload
// of text takes half of it).
inline constexpr std::size_t maxDecodedBytes = 32 * 1024 * 1024;

// Reads a payload; anything malformed raises a type mismatch, and values that
// would take more than maxDecodedBytes raise OutOfMemory before they are made.
// Nothing is set aside for a count the payload gives: what is read grows with
// what has arrived.
class Reader {
public:
    explicit Reader(const QByteArray &bytes) : p_(bytes.constData()), end_(p_ + bytes.size()) {}
    Reader(const void *data, std::size_t size) : p_(static_cast<const char *>(data)), end_(p_ + size) {}
    QList<std::uint32_t> ids();
    // The count of values that follows (each at least one byte).
    std::uint32_t valueCount();
    std::uint8_t byte();
    std::int32_t int32();
    std::u16string text();
    // A by-reference value is bound to new storage in `refs`.
    Variant value(RefStorage &refs, const IdToObject &toObject);
    bool atEnd() const { return p_ == end_; }
    // The bytes not read yet.
    std::size_t size() const { return std::size_t(end_ - p_); }

private:
    // A count of elements that take at least `encoded` bytes each on the wire
    // and `decoded` bytes each once read: no more than the bytes left hold,
    // and charged to what the payload may take before any of them is made.
    std::uint32_t count(std::size_t encoded, std::size_t decoded);
    void charge(std::uint64_t bytes);
    std::uint32_t u32();
    template <typename T> T raw();
    const char *p_;
    const char *end_;
    std::size_t budget_ = maxDecodedBytes;
};

// The three ways of calling an object, each a method of its own.
enum class CallForm { Invoke, InvokeId, InvokeVia };
const char *methodOf(CallForm form);
// The form a method name stands for; false for any other name.
bool callFormOf(std::string_view method, CallForm *form);

// What a call's payload asks for, read after its released ids. By-reference
// arguments are bound to `refs`; anything malformed raises a type mismatch.
struct CallRequest {
    std::int32_t dispId = 0;          // InvokeId
    std::u16string property;          // InvokeVia
    CallKind kind = CallKind::Method; // Invoke, InvokeVia
    std::u16string member;            // Invoke, InvokeVia
    std::vector<Variant> args;
};
CallRequest readCall(Reader &reader, CallForm form, RefStorage &refs, const IdToObject &toObject);

// A reply's payload: the result (a reference returned reads as its value),
// then every by-reference argument's final value, in order.
QByteArray writeReply(Variant result, const std::vector<Variant> &args, const ObjectToId &toId);
// Reads a reply's payload: returns the result and writes the final values
// back through the caller's by-reference arguments. Anything that does not
// match the call raises Unexpected (or a type mismatch for malformed bytes).
Variant readReply(Reader reader, std::vector<Variant> &args, const IdToObject &toObject);

// The failure an exception stands for where a call is answered: an
// automation error as it is, running out of memory as OutOfMemory, any other
// exception as Exception with its text, anything else as Unexpected.
AutomationError failureOf(std::exception_ptr thrown);

// The error reply for a failure: named errorName (or `name`, where D-Bus has
// a name of its own for the failure), its body the description and the number.
QDBusMessage errorReply(const QDBusMessage &call, const AutomationError &error,
                        const QString &name = QString::fromLatin1(errorName));
// The failure an error reply stands for.
[[noreturn]] void raiseFromReply(const QDBusMessage &reply);

} // namespace automation::dbus::protocol
