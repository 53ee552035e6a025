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
    // Record locks that every desktop sees (locks.cpp): who holds a contact,
    // and the connection that holds it.
    {3, R"sql(
CREATE TABLE record_locks(
  contact_id TEXT PRIMARY KEY REFERENCES contacts(id) ON DELETE CASCADE,
  holder TEXT NOT NULL,
  desktop TEXT NOT NULL,
  owner TEXT NOT NULL,
  taken TEXT NOT NULL);
)sql"},
    // What a person keeps of a contact beside its name and company; and each
    // program's run that wrote history (a recording), with what it wrote and
    // the date fields it advanced (their value before and after), to take back.
    {4, R"sql(
ALTER TABLE contacts ADD COLUMN first_name TEXT NOT NULL DEFAULT '';
ALTER TABLE contacts ADD COLUMN last_name TEXT NOT NULL DEFAULT '';
ALTER TABLE contacts ADD COLUMN title TEXT NOT NULL DEFAULT '';
ALTER TABLE contacts ADD COLUMN address1 TEXT NOT NULL DEFAULT '';
ALTER TABLE contacts ADD COLUMN address2 TEXT NOT NULL DEFAULT '';
ALTER TABLE contacts ADD COLUMN address3 TEXT NOT NULL DEFAULT '';
ALTER TABLE contacts ADD COLUMN city TEXT NOT NULL DEFAULT '';
ALTER TABLE contacts ADD COLUMN state TEXT NOT NULL DEFAULT '';
ALTER TABLE contacts ADD COLUMN postal_code TEXT NOT NULL DEFAULT '';
ALTER TABLE contacts ADD COLUMN country TEXT NOT NULL DEFAULT '';
ALTER TABLE contacts ADD COLUMN phone TEXT NOT NULL DEFAULT '';
ALTER TABLE contacts ADD COLUMN mobile_phone TEXT NOT NULL DEFAULT '';
ALTER TABLE contacts ADD COLUMN home_phone TEXT NOT NULL DEFAULT '';
ALTER TABLE contacts ADD COLUMN fax TEXT NOT NULL DEFAULT '';
ALTER TABLE contacts ADD COLUMN email TEXT NOT NULL DEFAULT '';
ALTER TABLE contacts ADD COLUMN web_page TEXT NOT NULL DEFAULT '';
ALTER TABLE contacts ADD COLUMN notes TEXT NOT NULL DEFAULT '';
CREATE TABLE recordings(
  id {serial},
  started TEXT NOT NULL,
  ended TEXT NOT NULL DEFAULT '',
  program TEXT NOT NULL,
  user_id TEXT NOT NULL,
  undone TEXT NOT NULL DEFAULT '');
ALTER TABLE history ADD COLUMN recording BIGINT REFERENCES recordings(id);
ALTER TABLE attachments ADD COLUMN recording BIGINT REFERENCES recordings(id);
CREATE INDEX history_recording ON history(recording);
CREATE INDEX attachments_recording ON attachments(recording);
CREATE TABLE recording_fields(
  recording BIGINT NOT NULL REFERENCES recordings(id),
  contact_id TEXT NOT NULL REFERENCES contacts(id),
  field INTEGER NOT NULL,
  value_before TEXT NOT NULL,
  value_after TEXT NOT NULL,
  PRIMARY KEY(recording, contact_id, field));
CREATE INDEX recording_fields_contact ON recording_fields(contact_id);
)sql"},
};

const CopiedTable tables[] = {
    {"contacts", "seq", true},       {"users", "position", false},
    {"recordings", "id", true},      {"history", "seq", true},
    {"attachments", "seq", true},    {"recording_fields", "recording, contact_id, field", false},
    {"aux_commands", "name", false}, {"aux_placements", "name, place, which", false},
};

const char *const internal[] = {"record_locks", ""};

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
