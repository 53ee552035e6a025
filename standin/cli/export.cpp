// cmhost export: a contact database's contacts as vCard 4.0 or CSV, or its
// history as CSV, all of them or the running contact manager's current lookup.
#include "cli/command.h"

#include "model/contactfiles.h"
#include "store/location.h"
#include "store/store.h"

#include "automation/dbus/protocol.h"
#include "automation/dbus/transport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace cmhost {

namespace {

// The current lookup of the contact manager that serves the database `name` names.
std::optional<std::vector<QString>> servedLookup(const QString &name, QString *error)
{
    // Asks the running contact manager for its Status, checks that it serves the wanted database,
    // and returns the IDs it lists. On failure it returns nullopt and sets *error, which must not
    // be null.
    const Location wanted = Location::parse(name);
    auto bus = QDBusConnection::sessionBus();
    QDBusMessage m = QDBusMessage::createMethodCall(
        QLatin1String(automation::dbus::serviceName), QLatin1String(automation::dbus::protocol::controlPath),
        QLatin1String(automation::dbus::protocol::controlInterface), QStringLiteral("Status"));
    m.setAutoStartService(false);
    // A default QDBusMessage is of type InvalidMessage, so a missing bus takes the same branch as
    // an error reply and gives the same message.
    const QDBusMessage reply = bus.isConnected() ? bus.call(m, QDBus::Block) : QDBusMessage();
    if (reply.type() != QDBusMessage::ReplyMessage) {
        *error =
            QStringLiteral("--lookup is the current lookup of the contact manager that serves %1, and none "
                           "is running")
                .arg(wanted.display());
        return std::nullopt;
    }
    // Text that is not JSON gives an empty object here. The database name then reads as empty, and
    // the check below refuses it without a separate parse error.
    const QJsonObject status =
        QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8()).object();
    const QString served = status.value(QStringLiteral("database")).toString();
    // Both names are parsed and compared as locations, not as strings, because the user and the
    // contact manager may write the same database differently.
    if (served.isEmpty() || !Location::parse(served).sameDatabase(wanted)) {
        *error =
            QStringLiteral("--lookup is the current lookup of the contact manager that serves %1, and the "
                           "one running serves %2")
                .arg(wanted.display(), served.isEmpty() ? QStringLiteral("no database") : served);
        return std::nullopt;
    }
    // Keeps the order of the Status array. An empty lookup gives an empty vector inside the
    // optional, which is a valid answer and differs from nullopt.
    std::vector<QString> ids;
    for (const QJsonValue &id : status.value(QStringLiteral("lookup")).toArray())
        ids.push_back(id.toString());
    return ids;
}

// Settles the format and the target first, then the lookup, then reads the store, and opens the
// output last. A failure at an earlier step therefore leaves the output unwritten.
int exportData(const Invocation &in)
{
    const QStringList &args = in.arguments();
    // The size test comes first, since at(1) may only be used when there are two arguments.
    if (args.size() != 2 ||
        (args.at(1) != QLatin1String("contacts") && args.at(1) != QLatin1String("history")))
        throw UsageError{QStringLiteral("export takes DB and contacts or history")};
    const bool history = args.at(1) == QLatin1String("history");
    const std::optional<QString> target = in.value(QStringLiteral("output"));
    // Stays empty while nothing names a format; value_or turns that into CSV further down. An
    // explicit --format wins over FILE's extension, and a wrong one is an error.
    std::optional<exchange::Format> format;
    if (const auto f = in.value(QStringLiteral("format"))) {
        format = exchange::formatNamed(*f);
        if (!format)
            throw UsageError{QStringLiteral("--format is vcf or csv, not \"%1\"").arg(*f)};
    } else if (target && !history) {
        // An extension that names no format is no error: the optional stays empty and the export
        // is CSV. History skips this step, so `history -o log.vcf` writes CSV, while `history
        // --format vcf` is refused below.
        format = exchange::formatNamed(QFileInfo(*target).suffix());
    }
    if (history && format == exchange::Format::VCard)
        throw UsageError{QStringLiteral("history is exported as CSV only")};
    // A folder that is not there fails at once, before the database is read.
    if (target && !QFileInfo(*target).absoluteDir().exists())
        return failure(QStringLiteral("cannot write %1: there is no folder %2")
                           .arg(*target, QFileInfo(*target).absolutePath()));
    try {
        std::optional<std::vector<QString>> ids;
        // Resolved before the store is opened, so that a contact manager that is missing or serves
        // another database is reported without reading this one.
        if (in.flag(QStringLiteral("lookup"))) {
            QString error;
            ids = servedLookup(args.at(0), &error);
            if (!ids)
                return failure(error);
        }
        std::unique_ptr<Store> store = Store::open(args.at(0), Store::Mode::ReadOnly);
        // The whole export is built in memory before any output is opened, so a StoreError halfway
        // through leaves no partial output. A null pointer stands for no --lookup; an empty lookup
        // still passes a pointer, to an empty vector.
        const QByteArray data =
            history ? exportHistory(*store, ids ? &*ids : nullptr)
                    : exportContacts(*store, format.value_or(exchange::Format::Csv), ids ? &*ids : nullptr);
        if (!target) {
            // out() has a buffer of its own. What it holds must go out before the bytes are
            // written to stdout directly, or the two could change places.
            out().flush();
            QFile standardOutput;
            // The data is written as bytes, without going through a text stream. Opening on an
            // existing FILE handle does not close stdout when the QFile goes away.
            if (!standardOutput.open(stdout, QIODevice::WriteOnly) ||
                standardOutput.write(data) != data.size())
                return failure(QStringLiteral("cannot write to the standard output"));
            return 0;
        }
        // The file appears whole or not at all.
        QSaveFile file(*target);
        // QSaveFile writes to a temporary file and puts it in place only in commit(). If one of
        // the three steps fails, the function returns without a commit, and a FILE that was there
        // keeps its content.
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
            return failure(QStringLiteral("cannot write %1: %2").arg(*target, file.errorString()));
    } catch (const StoreError &e) {
        return failure(QString::fromUtf8(e.what()));
    }
    return 0;
}

} // namespace

// The option o is an alias of output, and exportData() reads it by the long name only. The rule
// that CSV is the default is stated here and applied there, so change both together.
Command exportCommand()
{
    return {
        .name = QStringLiteral("export"),
        .forms = {QStringLiteral("DB contacts [--format csv|vcf] [--lookup] [-o FILE]"),
                  QStringLiteral("DB history [--lookup] [-o FILE]")},
        .summary = QStringLiteral("Writes a contact database's contacts (vCard or CSV) or history (CSV)."),
        .description = QStringLiteral(
            "Writes the contacts of DB as vCard 4.0 or CSV (with a header row of the fields' names; either "
            "imports back to the same contacts), or its history records as CSV (each record's fields as "
            "stored, its moment also in ISO 8601, and its contact's name): all of them, or with --lookup "
            "those of the current lookup of the contact manager that serves DB. To FILE (which appears whole "
            "or not at all), else to the standard output. The format is CSV unless --format or FILE's "
            "extension (.vcf) says otherwise."),
        .options = {{QStringLiteral("format"), QStringLiteral("csv or vcf (contacts only)."),
                     QStringLiteral("FORMAT")},
                    {QStringLiteral("lookup"),
                     QStringLiteral("Only the current lookup's contacts (or their history), as the running "
                                    "contact manager shows it.")},
                    {{QStringLiteral("o"), QStringLiteral("output")},
                     QStringLiteral("Writes to FILE."),
                     QStringLiteral("FILE")}},
        .run = exportData,
    };
}

} // namespace cmhost
