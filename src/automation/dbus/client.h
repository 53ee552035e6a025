// The client side of automation over D-Bus: proxies that forward late-bound
// calls to objects exported by another process (see protocol.h).
#pragma once

#include "automation/dispatch.h"

#include <QDBusConnection>
#include <QString>

#include <memory>

namespace automation::dbus {

// Creates an object by ProgID in the process that owns `service` on `bus`.
// Raises error 429 when no process owns the name or it refuses the ProgID.
// Calls on the returned object go to that process's unique name, so they keep
// reaching it while it winds down after giving up the well-known name.
std::shared_ptr<Dispatch> createRemote(const QDBusConnection &bus, const QString &service,
                                       const QString &progId);

// The object path of a proxy made here (empty for any other object).
QString objectPathOf(const std::shared_ptr<Dispatch> &object);

} // namespace automation::dbus
