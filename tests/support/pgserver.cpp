/*
 * Builds connection texts and runs administrative SQL on a server whose folder comes from the
 * environment. newDatabase and copyDatabase pick a random name, create the database through a
 * short session on "postgres" and return its connection text; copyDatabase and dropDatabase parse
 * the name back out of such a text. Pausing and resuming run an external command instead.
 */
#include "pgserver.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <libpq-fe.h>

#include <memory>

namespace testpg {

namespace {

QString folder()
{
    return qEnvironmentVariable("QUORVANE_TEST_POSTGRES");
}

// Runs one statement as the server's owner, in the database "postgres".
void admin(const QString &sql)
{
    std::unique_ptr<PGconn, void (*)(PGconn *)> conn(
        PQconnectdb(connection(QStringLiteral("postgres")).toUtf8()), PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK)
        qFatal("the test server cannot be reached: %s", PQerrorMessage(conn.get()));
    std::unique_ptr<PGresult, void (*)(PGresult *)> r(PQexec(conn.get(), sql.toUtf8()), PQclear);
    const auto status = PQresultStatus(r.get());
    // CREATE and DROP end with COMMAND_OK, the SELECT of disconnectAll with TUPLES_OK. Anything
    // else aborts the whole test process, so callers have no error to check.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        qFatal("%s: %s", qPrintable(sql), PQresultErrorMessage(r.get()));
}

bool cluster(const char *command)
{
    return QProcess::execute(qEnvironmentVariable("QUORVANE_TEST_CLUSTER"),
                             {QLatin1String(command), folder()}) == 0;
}

} // namespace

bool available()
{
    return !folder().isEmpty();
}

QString connection(const QString &database)
{
    return QStringLiteral("host=%1 user=cmhost dbname=%2").arg(folder(), database);
}

namespace {

QString newName()
{
    if (!available())
        qFatal("no test PostgreSQL server (run the test through ctest, which starts one)");
    // Sixteen hex digits, zero-padded: 255 gives t_00000000000000ff. Letters, digits and the
    // underscore need no quoting in the SQL that uses the name.
    return QStringLiteral("t_%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

// The database a connection text of connection() names.
QString nameOf(const QString &connection)
{
    // Takes the text between "dbname=" and the next space, so "host=/tmp user=cmhost dbname=t_1"
    // gives "t_1".
    return connection.section(QStringLiteral("dbname="), 1).section(QLatin1Char(' '), 0, 0);
}

} // namespace

QString newDatabase()
{
    const QString name = newName();
    admin(QStringLiteral("CREATE DATABASE %1").arg(name));
    return connection(name);
}

QString copyDatabase(const QString &from)
{
    const QString name = newName();
    admin(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(name, nameOf(from)));
    return connection(name);
}

void dropDatabase(const QString &connection)
{
    admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(nameOf(connection)));
}

bool pause()
{
    return cluster("pause");
}

bool resume()
{
    return cluster("resume");
}

void disconnectAll(const QString &database)
{
    // Takes a bare database name, not a connection text as dropDatabase does. The pid condition
    // spares the session that runs this statement.
    admin(QStringLiteral(
              "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1' AND pid <> "
              "pg_backend_pid()")
              .arg(database));
}

} // namespace testpg
