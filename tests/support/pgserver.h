// The test PostgreSQL server (tests/postgres/cluster.sh, started by ctest
// for the tests marked POSTGRES): a new empty database for each case.
#pragma once

#include <QString>

namespace testpg {

// Whether the tests were given a server. In CI they always are: a test that
// needs one fails without it, it never skips.
bool available();
// A new, empty database on the server, and the connection text that names
// it (host=... user=cmhost dbname=...).
QString newDatabase();
// The connection text of a database by name.
QString connection(const QString &database);
// A new database, a copy of the one `connection` names (none may be
// connected to it), and its connection text.
QString copyDatabase(const QString &connection);
// Drops the database `connection` names, ending its sessions.
void dropDatabase(const QString &connection);
// Stops the server (keeping its data) and starts it again: a server that
// went away and came back.
bool pause();
bool resume();
// Ends every connection to the database but this test's own ones (none).
void disconnectAll(const QString &database);

} // namespace testpg
