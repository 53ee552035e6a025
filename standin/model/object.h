// The base of the contact manager's automation objects: a member is found by
// its name in any case, a failure set up by hand comes first, and a failure
// of the database file reaches the caller as a host error.
#pragma once

#include "model/host.h"

#include "automation/dispatch.h"

#include <QString>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cmhost {

class HostObject : public automation::Dispatch {
public:
    explicit HostObject(std::shared_ptr<Host> host) : host_(std::move(host)) {}

    automation::Variant invoke(std::u16string_view member, automation::CallKind kind,
                               std::vector<automation::Variant> &args) final;

protected:
    // `name`: the member's name in lower case ("" when it is not ASCII).
    virtual automation::Variant call(const std::string &name, automation::CallKind kind,
                                     std::vector<automation::Variant> &args, std::u16string_view member) = 0;
    std::shared_ptr<Host> host_;
};

// A text value.
automation::Variant text(const QString &t);

} // namespace cmhost
