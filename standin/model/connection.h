// What the objects of one database object share: the database it opened, until
// it is closed, by the program or in the contact manager (which opened another
// database, or closed it).
#pragma once

#include "model/errors.h"
#include "model/host.h"

#include "store/store.h"

#include <memory>

namespace cmhost {

struct Connection {
    std::shared_ptr<Store> store;
    bool closed = false;
    // Open, and on the database the contact manager has open now.
    bool live(const Host &host) const { return store && !closed && host.store() == store; }
    Store &require(const Host &host) const
    {
        if (closed)
            automation::raise(hosterr::Closed, u"The database connection is closed.");
        if (!store)
            automation::raise(hosterr::NotOpened, u"No database is open on this object (call OpenEx first).");
        // Nothing reaches a database the contact manager no longer shows.
        if (host.store() != store)
            automation::raise(hosterr::Closed, u"The database connection is closed: the contact manager has "
                                               u"closed its database or opened another.");
        return *store;
    }
};

} // namespace cmhost
