// What the objects of one database object share: the database it opened, until
// it is closed.
#pragma once

#include "model/errors.h"

#include "store/store.h"

#include <memory>

namespace cmhost {

struct Connection {
    std::shared_ptr<Store> store;
    bool closed = false;
    Store &require() const
    {
        if (closed)
            automation::raise(hosterr::Closed, u"The database connection is closed.");
        if (!store)
            automation::raise(hosterr::NotOpened, u"No database is open on this object (call OpenEx first).");
        return *store;
    }
};

} // namespace cmhost
