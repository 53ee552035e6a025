// cmhost create: a new contact database with demo data.
#include "cli/command.h"

#include "store/location.h"
#include "store/store.h"

#include <QFileInfo>

namespace cmhost {

namespace {

// Checks everything that can be checked from the command line before Store::create runs, so a
// usage error leaves an existing FILE untouched even with --force. Only StoreError is caught here;
// a UsageError goes on to the caller.
int create(const Invocation &in)
{
    DemoOptions options;
    // Without the option, value_or hands back the default that DemoOptions set, so the defaults
    // live in that struct and the help text below has to repeat them.
    options.contacts = in.number(QStringLiteral("contacts"), 1, 1000000).value_or(options.contacts);
    options.users = in.number(QStringLiteral("users"), 1, 32767).value_or(options.users);
    const QStringList &args = in.arguments();
    if (args.size() != 1)
        throw UsageError{QStringLiteral("create takes one FILE")};
    // Compares the values in effect, defaults included: --contacts 10 --users 11 is refused, 10
    // and 10 pass.
    if (options.users > options.contacts)
        throw UsageError{
            QStringLiteral("--users (%1) cannot exceed --contacts (%2): each user has a contact record")
                .arg(options.users)
                .arg(options.contacts)};
    try {
        Store::create(args.at(0), options, in.flag(QStringLiteral("force")));
    } catch (const StoreError &e) {
        return failure(QString::fromUtf8(e.what()));
    }
    // FILE may name a server database, which has no path on disk. Only a file location is made
    // absolute for the message; another one is shown by its display text.
    const Location where = Location::parse(args.at(0));
    out() << "Created " << (where.isFile() ? QFileInfo(where.target()).absoluteFilePath() : where.display())
          << " with " << options.contacts << " contacts and " << options.users << " users.\n";
    return 0;
}

} // namespace

// The designated initializers must keep the order in which Command declares its members, and the
// option names must match the strings that create() asks for.
Command createCommand()
{
    return {
        .name = QStringLiteral("create"),
        .forms = {QStringLiteral("FILE [--contacts N] [--users M] [--force]")},
        .summary = QStringLiteral("Makes a new contact database with demo contacts and users."),
        .description = QStringLiteral(
            "Makes FILE, a new contact database holding N demo contacts, the first M of whom are its users "
            "(the people who log in and manage records). The same N and M make the same contacts every time. "
            "The file appears complete or not at all. An existing file is kept unless --force is given; "
            "never give it for a database that is being served. FILE may also name an empty PostgreSQL "
            "database (postgresql://HOST/NAME, service=NAME, host=... dbname=...): its tables are made and "
            "filled in one transaction."),
        .options = {{QStringLiteral("contacts"),
                     QStringLiteral("How many contacts: 1 to 1000000 (25 unless given)."),
                     QStringLiteral("N")},
                    {QStringLiteral("users"),
                     QStringLiteral("How many of them are users: 1 to N (3 unless given)."),
                     QStringLiteral("M")},
                    {QStringLiteral("force"), QStringLiteral("Replaces FILE when it exists.")}},
        .run = create,
    };
}

} // namespace cmhost
