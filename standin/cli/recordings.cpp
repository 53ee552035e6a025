// cmhost recordings and cmhost undo: each program's run that wrote history,
// and taking one back.
#include "cli/command.h"

#include "store/store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cmhost {

namespace {

// Searches the list in order and returns the first match. An ID that is not in the list comes back
// as it is, so a recording whose user is not found still shows who it was. The callers load the
// users once and pass them in for each row.
QString userName(const std::vector<UserRow> &users, const QString &id)
{
    for (const UserRow &u : users) {
        if (u.id == id)
            return u.name;
    }
    return id;
}

// Reads users and recordings up front, then prints them in one of two forms. Both keep the order
// in which the store returns the rows.
int recordings(const Invocation &in)
{
    const QStringList &args = in.arguments();
    if (args.size() != 1)
        throw UsageError{QStringLiteral("recordings takes DB")};
    try {
        // Listing changes nothing, so ReadOnly is enough here; undo() opens the same database in
        // the default mode because it writes.
        std::unique_ptr<Store> store = Store::open(args.at(0), Store::Mode::ReadOnly);
        const auto users = store->users();
        const auto rows = store->recordings();
        // The JSON form carries the raw user ID beside the name, since a name need not be unique.
        // With no recordings it prints an empty array, where the text form prints nothing.
        if (in.flag(QStringLiteral("json"))) {
            QJsonArray list;
            for (const RecordingRow &r : rows)
                list.append(QJsonObject{{QStringLiteral("id"), r.id},
                                        {QStringLiteral("started"), r.started},
                                        {QStringLiteral("ended"), r.ended},
                                        {QStringLiteral("program"), r.program},
                                        {QStringLiteral("user"), r.user},
                                        {QStringLiteral("userName"), userName(users, r.user)},
                                        {QStringLiteral("records"), r.records},
                                        {QStringLiteral("attachments"), r.attachments},
                                        {QStringLiteral("advanced"), r.advanced},
                                        {QStringLiteral("undone"), r.undone}});
            // toJson() gives UTF-8 bytes, which are decoded for the text stream. The indented form
            // ends with a line break, so none is added.
            out() << QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Indented));
            return 0;
        }
        for (const RecordingRow &r : rows) {
            // A positive width pads on the left, a negative one on the right: ID 7 becomes "   7",
            // and a program name of 6 letters gets 8 spaces after it. Longer values are not cut,
            // so they push the rest of the line along.
            out() << QStringLiteral(
                         "%1  %2  %3  by %4  %5 records, %6 attachments, %7 date fields advanced%8\n")
                         .arg(r.id, 4)
                         .arg(r.started, -20)
                         .arg(r.program, -14)
                         .arg(userName(users, r.user))
                         .arg(r.records)
                         .arg(r.attachments)
                         .arg(r.advanced)
                         .arg(r.undone.isEmpty() ? QString()
                                                 : QStringLiteral("  (taken back %1)").arg(r.undone));
        }
    } catch (const StoreError &e) {
        return failure(QString::fromUtf8(e.what()));
    }
    return 0;
}

// Leaves the work to Store::undoRecording() and reports its counts. Fields that were changed since
// are listed, but they don't make the command fail: it still returns 0.
int undo(const Invocation &in)
{
    const QStringList &args = in.arguments();
    if (args.size() != 2)
        throw UsageError{QStringLiteral("undo takes DB and a recording's ID")};
    bool ok = false;
    // toLongLong() returns 0 for text that is no number, and ok tells that apart from a typed 0.
    // "abc" fails by ok; "0" and "-3" parse but are refused by the range, so the store only sees
    // positive IDs.
    const qint64 id = args.at(1).toLongLong(&ok);
    if (!ok || id <= 0)
        throw UsageError{
            QStringLiteral("\"%1\" is not a recording's ID (see cmhost recordings)").arg(args.at(1))};
    try {
        std::unique_ptr<Store> store = Store::open(args.at(0));
        // When this throws, nothing has been printed yet, so the success line below can't appear
        // for an undo that failed.
        const UndoResult r = store->undoRecording(id);
        out() << QStringLiteral(
                     "Took back recording %1: %2 history records and %3 attachments removed, %4 date "
                     "fields put back.\n")
                     .arg(id)
                     .arg(r.records)
                     .arg(r.attachments)
                     .arg(r.restored);
        // Shows both values for each field left alone, the one the recording wrote and the one
        // there now, so the user can put it right by hand.
        if (!r.changedSince.empty()) {
            out() << QStringLiteral("Changed since, left as they are (%1):\n").arg(r.changedSince.size());
            // The last arg() call takes two strings at once, so that a %1 or similar inside the
            // recorded value is not taken for a placeholder of the present one.
            for (const ChangedSince &c : r.changedSince)
                out() << QStringLiteral(
                             "  contact %1  field %2: the recording wrote \"%3\", it holds \"%4\"\n")
                             .arg(c.contactId)
                             .arg(c.field)
                             .arg(c.recorded, c.now);
        }
    } catch (const StoreError &e) {
        return failure(QString::fromUtf8(e.what()));
    }
    return 0;
}

} // namespace

// The one option, json, is read by recordings() as a flag; without it the text table is printed.
Command recordingsCommand()
{
    return {
        .name = QStringLiteral("recordings"),
        .forms = {QStringLiteral("DB [--json]")},
        .summary = QStringLiteral("Lists each program's run that wrote history, to take one back."),
        .description = QStringLiteral("Lists the recordings of DB: each run of a program that wrote history "
                                      "(from its first write until "
                                      "its channel closed), with its ID, when it started and ended, the "
                                      "program, the user, and how many "
                                      "history records and attachments it wrote and date fields it advanced. "
                                      "cmhost undo takes one back."),
        .options = {{QStringLiteral("json"), QStringLiteral("Prints the recordings as JSON.")}},
        .run = recordings,
    };
}

// Shares this file with the list because the IDs it takes are the ones that list prints in its
// first column.
Command undoCommand()
{
    return {
        .name = QStringLiteral("undo"),
        .forms = {QStringLiteral("DB ID")},
        .summary = QStringLiteral("Takes a recording back."),
        .description = QStringLiteral("Takes back recording ID of DB (see cmhost recordings), in one "
                                      "transaction: its history records and "
                                      "attachments go, and each date field it advanced gets its value from "
                                      "before, except where the field "
                                      "has changed since: those contacts are listed and left as they are."),
        .argumentsOnly = true,
        .run = undo,
    };
}

} // namespace cmhost
