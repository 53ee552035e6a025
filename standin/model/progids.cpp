/*
 * Ties three ProgIDs to functions that build their objects on one shared host.
 */
#include "model/progids.h"

#include "model/application.h"
#include "model/auxcommands.h"
#include "model/database.h"

namespace cmhost {

using namespace automation;

void registerProgIds(const std::shared_ptr<Host> &host, ObjectFactory &factory)
{
    // Runs at each creation, giving a new object; the captured pointer keeps the host alive as
    // long as the factory holds the function.
    factory.registerProgId(u"ACTOLE.APPOBJECT", [host] { return std::make_shared<AppObject>(host); });
    factory.registerProgId(u"ACTOLE.DATABASE", [host] { return std::make_shared<DatabaseObject>(host); });
    factory.registerProgId(u"ACTOLE.AUXCMDS", [host] { return std::make_shared<AuxCmdsObject>(host); });
}

} // namespace cmhost
