// The database object (ACTOLE.DATABASE): a connection to the database open in
// the contact manager, and its contact, users and history objects.
#pragma once

#include "model/connection.h"
#include "model/contact.h"
#include "model/history.h"
#include "model/object.h"
#include "model/users.h"

#include <memory>

namespace cmhost {

class DatabaseObject : public HostObject {
public:
    using HostObject::HostObject;
    ~DatabaseObject() override;

protected:
    automation::Variant call(const std::string &n, automation::CallKind kind,
                             std::vector<automation::Variant> &a, std::u16string_view member) override;

private:
    std::shared_ptr<Connection> c_ = std::make_shared<Connection>();
    std::shared_ptr<ContactObject> contact_;
    std::shared_ptr<HistoryObject> history_;
    std::shared_ptr<UsersObject> users_;
};

} // namespace cmhost
