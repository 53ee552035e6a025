// How the store fails: one exception type that says what kind of failure it
// is, so callers can tell a lost server from a broken rule from the rest.
#pragma once

#include <stdexcept>
#include <string>

namespace cmhost {

class StoreError : public std::runtime_error {
public:
    enum class Kind {
        Other,          // cannot open, not ours, an I/O error, a full disk, ...
        Constraint,     // a unique key, a reference or a check refused the change
        Conflict,       // another writer got in the way; the transaction may be run again
        ConnectionLost, // the database server cannot be reached (nothing of the call was kept)
    };
    explicit StoreError(const std::string &what, Kind kind = Kind::Other)
        : std::runtime_error(what), kind_(kind)
    {
    }
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

} // namespace cmhost
