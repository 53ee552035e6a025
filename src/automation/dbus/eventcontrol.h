// The contact manager's event control, as it lives in the calling process:
// it registers with the running contact manager over the bus and hands its
// close request to the program's event sink from the event loop.
//
// Dispatch IDs (also callable by name):
//   1 Register(I4 flags) -> I4: a registration number, 1 or more; 0 when no
//     contact manager runs; -1 when it refused the registration
//   2 AcknowledgeClose(): the program has seen the close request
//   3 IsRunning() -> Bool: whether a contact manager runs
// Event: OnActUserWantsToClose(I4 reason), reason 1 when its user closed the
// contact manager, 2 when a command closed it.
#pragma once

#include "automation/dispatch.h"

#include <QDBusConnection>

#include <memory>

namespace automation::dbus {

std::shared_ptr<Dispatch> makeEventControl(const QDBusConnection &bus, const QString &service);

} // namespace automation::dbus
