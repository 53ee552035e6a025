// Automation over D-Bus: registers with an ObjectFactory the ProgIDs that the
// contact-manager process serves on the session bus ("ACTOLE.APPOBJECT",
// "ACTOLE.DATABASE", "ACTOLE.AUXCMDS") and the contact manager's event
// control ("ACTEVENTLib.ActEvent"), which lives in the calling process as a
// control does and talks to the contact manager over the bus.
#pragma once

#include "automation/factory.h"

#include <QDBusConnection>

namespace automation::dbus {

// The well-known bus name the contact manager owns while it runs.
inline constexpr char serviceName[] = "example.quorvane.ContactManager";

// Registers the providers. Creating an object fails with an automation error
// when no contact manager owns the name (nothing is started automatically).
void registerTransport(ObjectFactory &factory, const QDBusConnection &bus = QDBusConnection::sessionBus());

} // namespace automation::dbus
