/*
 * Answers for the users of a connection's database: how many, the ID or name at a position, and
 * the host's own user. The list is read at the first call and then served from memory.
 */
#include "model/users.h"

#include "model/arguments.h"
#include "model/errors.h"

#include "automation/qt/convert.h"

namespace cmhost {

using namespace automation;

UsersObject::UsersObject(std::shared_ptr<Host> host, std::shared_ptr<Connection> c)
    : HostObject(std::move(host)), c_(c)
{
}

Variant UsersObject::call(const std::string &n, CallKind kind, std::vector<Variant> &a,
                          std::u16string_view member)
{
    if (kind == CallKind::PropertyPut)
        unknownMember(member);
    Store &store = c_->require(*host_);
    // Later calls keep this list, so positions stay stable; an empty one is read again.
    if (users_.empty())
        users_ = store.users();
    if (n == "count") {
        expect(a, 0);
        return Variant::int16(std::int16_t(users_.size()));
    }
    if (n == "uniqueid" || n == "name") {
        expect(a, 1);
        const int pos = intArg(a[0]);
        if (pos < 1 || std::size_t(pos) > users_.size())
            raise(
                hosterr::OutOfRange,
                us(QStringLiteral("There is no user at position %1 (1 to %2).").arg(pos).arg(users_.size())));
        // Positions count from 1: position 1 is index 0, and with three users 4 is refused above.
        const auto &u = users_[std::size_t(pos - 1)];
        return text(n == "name" ? u.name : u.id);
    }
    if (n == "currentuserid") {
        expect(a, 0);
        return text(host_->userId());
    }
    unknownMember(member);
}

} // namespace cmhost
