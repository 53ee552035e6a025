// To change the schema, add a step at the end of the list (never edit one
// that has shipped: files out there were made by it), then the operations
// that use it. A new table that holds the user's data goes in copiedTables
// too.
#include "store/migrations.h"

#include "store/sql.h"

namespace cmhost {

namespace {

const Migration steps[] = {
    {1, R"sql(
CREATE TABLE contacts(
  seq {key},
  id TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL DEFAULT '',
  company TEXT NOT NULL DEFAULT '',
  manager TEXT NOT NULL DEFAULT '',
  contact_type TEXT NOT NULL DEFAULT '',
  last_meeting TEXT NOT NULL DEFAULT '',
  last_reach TEXT NOT NULL DEFAULT '',
  last_attempt TEXT NOT NULL DEFAULT '',
  letter_date TEXT NOT NULL DEFAULT '');
CREATE TABLE users(
  position INTEGER PRIMARY KEY,
  contact_id TEXT NOT NULL UNIQUE REFERENCES contacts(id),
  name TEXT NOT NULL);
CREATE TABLE history(
  seq {serial},
  type TEXT NOT NULL,
  regarding TEXT NOT NULL,
  date_text TEXT NOT NULL,
  contact_id TEXT NOT NULL REFERENCES contacts(id),
  manager TEXT NOT NULL,
  moment TEXT NOT NULL,
  recorded TEXT NOT NULL);
CREATE INDEX history_contact ON history(contact_id);
CREATE TABLE attachments(
  seq {serial},
  contact_id TEXT NOT NULL REFERENCES contacts(id),
  path TEXT NOT NULL,
  name TEXT NOT NULL,
  size BIGINT NOT NULL,
  attached TEXT NOT NULL);
CREATE TABLE aux_commands(
  name TEXT PRIMARY KEY,
  command TEXT NOT NULL,
  folder TEXT NOT NULL,
  caption TEXT NOT NULL,
  tooltip TEXT NOT NULL,
  icon TEXT NOT NULL,
  large_icon TEXT NOT NULL,
  flags INTEGER NOT NULL);
CREATE TABLE aux_placements(
  name TEXT NOT NULL REFERENCES aux_commands(name) ON DELETE CASCADE,
  place TEXT NOT NULL CHECK(place IN ('toolbar', 'menu')),
  which INTEGER NOT NULL,
  PRIMARY KEY(name, place, which));
)sql"},
    // A contact's attachments are read each time it is shown.
    {2, "CREATE INDEX attachments_contact ON attachments(contact_id)"},
};

const CopiedTable tables[] = {
    {"contacts", "seq", true},       {"users", "position", false},
    {"history", "seq", true},        {"attachments", "seq", true},
    {"aux_commands", "name", false}, {"aux_placements", "name, place, which", false},
};

const char *const internal[] = {""};

} // namespace

std::span<const Migration> migrations()
{
    return steps;
}

int latestSchema()
{
    return steps[std::size(steps) - 1].version;
}

std::span<const CopiedTable> copiedTables()
{
    return tables;
}

std::span<const char *const> internalTables()
{
    return std::span<const char *const>(internal).first(std::size(internal) - 1);
}

void migrate(Sql &sql, int from)
{
    for (const Migration &m : steps)
        if (m.version > from)
            sql.execute(m.sql);
    sql.engine().setMarks(latestSchema());
}

} // namespace cmhost
