// The database file's make-up: the SQLite application ID that marks it as a
// contact database, and the tables of the current schema version.
#pragma once

namespace cmhost {

constexpr int applicationId = 0x434D4442; // "CMDB"

// The tables, indexes and constraints of a new database.
extern const char *const schemaSql;

} // namespace cmhost
