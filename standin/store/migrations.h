// The database's make-up, as an ordered list of steps: a new database takes
// them all, an older one the steps after its version, in one transaction.
#pragma once

#include <span>
#include <string_view>

namespace cmhost {

class Sql;

struct Migration {
    int version;     // the schema version once the step is done
    const char *sql; // statements, as Engine::execute takes them
};

// Every step, oldest first; the last one's version is the current schema.
std::span<const Migration> migrations();
int latestSchema();

// The tables a copy moves, in an order that fills each after those it
// refers to, with the key that orders their rows.
struct CopiedTable {
    const char *name;
    const char *key;
    bool assignedKey; // the database assigns the key ({key} or {serial})
};
std::span<const CopiedTable> copiedTables();

// The tables of the running contact managers' own (record locks, the log of
// changes), which a copy leaves out.
std::span<const char *const> internalTables();

// Takes the database from `from` to the current schema and marks it so,
// inside the caller's transaction.
void migrate(Sql &sql, int from);

} // namespace cmhost
