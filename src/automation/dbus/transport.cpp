/*
 * Fills the factory with providers that build their objects only when a ProgID is created, so
 * registering calls neither creator.
 */
#include "automation/dbus/transport.h"

#include "automation/dbus/client.h"
#include "automation/dbus/eventcontrol.h"

namespace automation::dbus {

void registerTransport(ObjectFactory &factory, const QDBusConnection &bus)
{
    const QString service = QString::fromLatin1(serviceName);
    for (const char16_t *progId : {u"ACTOLE.APPOBJECT", u"ACTOLE.DATABASE", u"ACTOLE.AUXCMDS"}) {
        const QString id = QString::fromUtf16(progId);
        // The lambda holds its own copies because the factory keeps it after this function
        // returns.
        factory.registerProgId(progId, [bus, service, id] { return createRemote(bus, service, id); });
    }
    factory.registerProgId(u"ACTEVENTLib.ActEvent",
                           [bus, service] { return makeEventControl(bus, service); });
}

} // namespace automation::dbus
