// Placeholder until the D-Bus transport lands: every ProgID is unknown, so
// creating an object fails as it does when the contact manager is not running.
#include "automation/dbus/transport.h"

namespace automation::dbus {

void registerTransport(ObjectFactory &, const QDBusConnection &) {}

} // namespace automation::dbus
