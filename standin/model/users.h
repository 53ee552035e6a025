// The users of a database object's database, and the one the contact manager
// runs as.
#pragma once

#include "model/connection.h"
#include "model/object.h"

#include <vector>

namespace cmhost {

class UsersObject : public HostObject {
public:
    UsersObject(std::shared_ptr<Host> host, std::shared_ptr<Connection> c);

protected:
    automation::Variant call(const std::string &n, automation::CallKind kind,
                             std::vector<automation::Variant> &a, std::u16string_view member) override;

private:
    std::shared_ptr<Connection> c_;
    std::vector<UserRow> users_;
};

} // namespace cmhost
