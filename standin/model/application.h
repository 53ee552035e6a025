// The application object (ACTOLE.APPOBJECT): the open database, its views, saved
// lookups, commands, and the program's folder.
#pragma once

#include "model/object.h"

namespace cmhost {

class AppObject : public HostObject {
public:
    using HostObject::HostObject;

protected:
    automation::Variant call(const std::string &n, automation::CallKind kind,
                             std::vector<automation::Variant> &a, std::u16string_view member) override;
};

} // namespace cmhost
