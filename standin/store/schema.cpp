/*
 * Lays out a new database around contacts: users, history and attachments refer to a contact by
 * its text id, not by seq. Referenced tables come before the tables that name them.
 */
#include "store/schema.h"

namespace cmhost {

// A contact can't be deleted while users, history or attachments rows name it, so those go first;
// deleting an aux_commands row takes its placements along. SQLite enforces both only under
// foreign_keys=ON. The placement key allows one name in toolbar 1 and menu 1, but not twice in
// toolbar 1.
const char *const schemaSql = R"sql(
CREATE TABLE contacts(
  seq INTEGER PRIMARY KEY,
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
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  type TEXT NOT NULL,
  regarding TEXT NOT NULL,
  date_text TEXT NOT NULL,
  contact_id TEXT NOT NULL REFERENCES contacts(id),
  manager TEXT NOT NULL,
  moment TEXT NOT NULL,
  recorded TEXT NOT NULL);
CREATE INDEX history_contact ON history(contact_id);
CREATE TABLE attachments(
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  contact_id TEXT NOT NULL REFERENCES contacts(id),
  path TEXT NOT NULL,
  name TEXT NOT NULL,
  size INTEGER NOT NULL,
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
)sql";

} // namespace cmhost
