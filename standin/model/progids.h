// The automation objects programs reach by ProgID: plain objects implementing
// Dispatch on one Host, which the D-Bus service only exports.
#pragma once

#include "model/host.h"

#include "automation/factory.h"

#include <memory>

namespace cmhost {

// Registers "ACTOLE.APPOBJECT", "ACTOLE.DATABASE", "ACTOLE.AUXCMDS" of a host.
void registerProgIds(const std::shared_ptr<Host> &host, automation::ObjectFactory &factory);

} // namespace cmhost
