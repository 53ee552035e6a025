// The contact manager's views: the active one, or a new contact view.
#pragma once

#include "model/object.h"

namespace cmhost {

class ViewsObject : public HostObject {
public:
    using HostObject::HostObject;

protected:
    automation::Variant call(const std::string &n, automation::CallKind kind,
                             std::vector<automation::Variant> &a, std::u16string_view member) override;
};

} // namespace cmhost
