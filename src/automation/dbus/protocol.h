// The wire format of automation calls over D-Bus, shared by the client proxies
// and the server-side export.
//
// Objects live under objectsPath in the serving process; each object handed
// to a client gets a path objectsPath/<id> of its own, owned by that client.
//
//   objectsPath    Create(s progId) -> (o)
//   objectsPath/N  Invoke(s member, y kind, ay tags, av values, au released) -> (ay tags, av values)
//                  InvokeId(i dispId, ay tags, av values, au released)     -> (ay tags, av values)
//   objectsPath    Release(au ids)                                          (no reply)
//
// `tags` holds one VarType per value, so every automation type keeps its type
// both ways (a 16-bit integer stays one, a by-reference argument stays one).
// The reply carries the result first, then the final value of every
// by-reference argument, in argument order. `released` lists the ids of
// objects the caller let go since its last message, so releases ride on the
// next call instead of costing messages of their own. A failure comes back as
// an error named errorName whose arguments are the description and the number.
#pragma once

#include "automation/variant.h"

#include <QByteArray>
#include <QDBusMessage>
#include <QList>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace automation {
class AutomationError;
}

namespace automation::dbus::protocol {

inline constexpr char objectsPath[] = "/o";
inline constexpr char objectInterface[] = "example.quorvane.Automation";
inline constexpr char errorName[] = "example.quorvane.Automation.Error";

inline constexpr char createMethod[] = "Create";
inline constexpr char invokeMethod[] = "Invoke";
inline constexpr char invokeIdMethod[] = "InvokeId";
inline constexpr char releaseMethod[] = "Release";

// The contact manager's own control interface (event registration, close
// requests, and what its user does by hand).
inline constexpr char controlPath[] = "/control";
inline constexpr char controlInterface[] = "example.quorvane.ContactManager.Control";
inline constexpr char closeSignal[] = "CloseRequested";

QString objectPath(std::uint32_t id);
// The id of objectsPath/<id>; 0 for any other path.
std::uint32_t objectId(const QString &path);

// Turns a local object into a path (client: its proxy; server: a new export),
// and a path back into an object. Both raise AutomationError when they cannot.
using ObjectToPath = std::function<QString(const std::shared_ptr<Dispatch> &)>;
using PathToObject = std::function<std::shared_ptr<Dispatch>(const QString &)>;

// Encodes values into (tags, values).
void encode(const Variant &value, QByteArray &tags, QVariantList &values, const ObjectToPath &toPath);

// Storage for the by-reference arguments that a server call hands to the
// object (addresses stay put while the call runs).
struct RefStorage {
    std::deque<std::int16_t> int16s;
    std::deque<std::u16string> texts;
    std::deque<std::vector<std::int16_t>> int16Arrays;
    std::deque<std::vector<std::u16string>> textArrays;
};

// Decodes one value; a by-reference value is bound to new storage in `refs`.
// Raises a type mismatch when the tag and the value disagree.
Variant decode(char tag, const QVariant &value, RefStorage &refs, const PathToObject &toObject);

// Reads an `av` argument of a received message.
QVariantList readValueList(const QVariant &argument);
// Reads an `au` argument of a received message.
QList<std::uint32_t> readIdList(const QVariant &argument);

bool isReference(VarType type);

// The error reply for a failure, and the failure an error reply stands for.
QDBusMessage errorReply(const QDBusMessage &call, const AutomationError &error);
[[noreturn]] void raiseFromReply(const QDBusMessage &reply);

// Registers the D-Bus types used above (once per process).
void registerTypes();

} // namespace automation::dbus::protocol
