// The users of the contact manager.
#include "store/store.h"

namespace cmhost {

std::vector<UserRow> Store::users()
{
    std::vector<UserRow> rows;
    auto &s = prepare("SELECT position, contact_id, name FROM users ORDER BY position");
    Use u(s);
    while (s.step())
        rows.push_back(UserRow{int(s.integer(0)), s.text(1), s.text(2)});
    return rows;
}

} // namespace cmhost
