// The add-on command object (ACTOLE.AUXCMDS): commands registered with the
// contact manager, and where they are placed (toolbars, Tools menus).
#pragma once

#include "model/object.h"

namespace cmhost {

class AuxCmdsObject : public HostObject {
public:
    using HostObject::HostObject;

protected:
    automation::Variant call(const std::string &n, automation::CallKind kind,
                             std::vector<automation::Variant> &a, std::u16string_view member) override;
};

} // namespace cmhost
