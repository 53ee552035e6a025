// cmhost copy: a database moved to another place, of either engine.
#include "cli/command.h"

#include "store/store.h"

namespace cmhost {

namespace {

int copy(const Invocation &in)
{
    const QStringList &args = in.arguments();
    // Thrown outside the try below, so a wrong count of arguments reaches runCommand and ends with
    // the usage and exit code 2. A StoreError from the copying is caught here and ends with 1.
    if (args.size() != 2)
        throw UsageError{QStringLiteral("copy takes a SOURCE and a TARGET")};
    DatabaseSum sum;
    try {
        sum = Store::copy(args.at(0), args.at(1), in.flag(QStringLiteral("force")));
    } catch (const StoreError &e) {
        return failure(QString::fromUtf8(e.what()));
    }
    // Shows each place by its display name, not as it was typed.
    out() << "Copied " << Location::parse(args.at(0)).display() << " to "
          << Location::parse(args.at(1)).display() << ":";
    // The bindings are references into sum.rows, so comparing addresses finds the last entry,
    // which gets no comma: "a" with 3 rows and "b" with 2 print as " a 3, b 2". With no entries
    // the loop body, and so back(), is not reached.
    for (const auto &[table, rows] : sum.rows)
        out() << ' ' << table << ' ' << rows << (&table == &sum.rows.back().first ? "" : ",");
    out() << "; every row the same (SHA-256 " << sum.sha256 << ").\n";
    return 0;
}

} // namespace

// The option's name must stay the one that copy() asks flag() for. The form leaves out "cmhost
// copy", which the help puts in front.
Command copyCommand()
{
    return {
        .name = QStringLiteral("copy"),
        .forms = {QStringLiteral("SOURCE TARGET [--force]")},
        .summary =
            QStringLiteral("Copies a contact database to a new one, between a file and a server either way."),
        .description = QStringLiteral(
            "Copies every contact, user, history record, attachment and add-on command of SOURCE into "
            "TARGET, "
            "made new as create makes one. Each is a database file or a PostgreSQL database "
            "(postgresql://HOST/NAME, or libpq's service=NAME or host=... dbname=...; the password comes "
            "from "
            "the password file, a service file or PGPASSWORD, never from the command line). The copy is "
            "checked, table by table, by its rows and a checksum of every row before it is kept; otherwise "
            "nothing is kept. A TARGET file must not exist, and a TARGET database must have no tables, "
            "unless --force is given (never for a database that is being served). Record locks are not "
            "copied."),
        .options = {{QStringLiteral("force"),
                     QStringLiteral("Replaces TARGET when it holds a contact database.")}},
        .run = copy,
    };
}

} // namespace cmhost
