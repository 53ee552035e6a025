// cmhost import: a contact file of another program (vCard or CSV) into a
// contact database, in one transaction, after its preview.
#include "cli/command.h"

#include "model/contactfiles.h"
#include "store/store.h"

#include <QFile>
#include <QFileInfo>

namespace cmhost {

namespace {

// Prints what previewImport() found and decides nothing: import() looks at the same preview
// afterwards and chooses whether to go on. Each section is left out when it has nothing to show.
void printPreview(const QString &file, const exchange::ImportPreview &p)
{
    // The first arg() call fills %1 and %2 together, and each later one fills the lowest number
    // left, so the calls must stay in the order of the placeholders.
    out() << QStringLiteral("%1 (%2): %3 contact%4.\n")
                 .arg(QFileInfo(file).fileName(), exchange::formatName(p.format).toUpper())
                 .arg(p.count)
                 .arg(p.count == 1 ? "" : "s");
    if (!p.mapping.rows().empty()) {
        out() << "Mapping (where each column or property goes, and how many contacts had a value there):\n";
        int empty = 0;
        for (const exchange::MappingRow &row : p.mapping.rows()) {
            // Columns without a value in any contact are only counted and summed up in one line. A
            // wide CSV with 40 columns of which 6 are used shows 6 rows and "34 more columns".
            if (row.count == 0) {
                ++empty;
                continue;
            }
            out() << QStringLiteral("  %1 -> %2 (%3)\n")
                         .arg(row.source, row.leftOut() ? QStringLiteral("left out") : row.target)
                         .arg(row.count);
        }
        // Printed after the loop, when the count is complete.
        if (empty > 0)
            out() << QStringLiteral("  (%1 more column%2 with no value in any contact)\n")
                         .arg(empty)
                         .arg(empty == 1 ? "" : "s");
    }
    if (!p.problems.list().empty()) {
        out() << "Problems:\n";
        for (const exchange::Problem &problem : p.problems.list())
            out() << "  " << (problem.isError() ? "error: " : "") << problem.describe() << '\n';
    }
    if (p.duplicateCount > 0) {
        out() << QStringLiteral("Already there (%1):\n").arg(p.duplicateCount);
        // A duplicate matches either another line of the same file (otherLine above 0) or a
        // contact in the database, and the text names whichever it is.
        for (const exchange::Duplicate &d : p.duplicates)
            out() << QStringLiteral("  line %1  %2: %3\n")
                         .arg(d.line)
                         .arg(d.name, d.otherLine > 0
                                          ? QStringLiteral("%1, as line %2").arg(d.reason).arg(d.otherLine)
                                          : QStringLiteral("%1, as contact %2").arg(d.reason, d.existingId));
        // The list may hold fewer entries than duplicateCount, which is the full number. With 250
        // counted and 100 listed, the last line says "... and 150 more".
        if (p.duplicateCount > int(p.duplicates.size()))
            out() << QStringLiteral("  ... and %1 more\n").arg(p.duplicateCount - int(p.duplicates.size()));
    }
}

// Runs in two passes over the same bytes: previewImport() reports, then importContacts() writes.
// Between them stand the checks that can end the command, each before anything is written.
int import(const Invocation &in)
{
    const QStringList &args = in.arguments();
    if (args.size() != 2)
        throw UsageError{QStringLiteral("import takes DB and FILE")};
    exchange::ReadOptions options;
    // The name goes along with the options so that the format can be judged by the extension when
    // --format is not given.
    options.fileName = args.at(1);
    if (const auto format = in.value(QStringLiteral("format"))) {
        options.format = exchange::formatNamed(*format);
        if (!options.format)
            throw UsageError{QStringLiteral("--format is vcf or csv, not \"%1\"").arg(*format)};
    }
    // The option may be repeated; each value is parsed by itself, and the first bad one ends the
    // command before a file or database is opened.
    for (const QString &map : in.values(QStringLiteral("map"))) {
        QString error;
        const auto choice = exchange::parseColumnChoice(map, &error);
        if (!choice)
            throw UsageError{QStringLiteral("--map: %1").arg(error)};
        options.columns.push_back(*choice);
    }
    // Has three states: empty means the user did not say, which matters only when the preview
    // finds duplicates; true is add, false is skip.
    std::optional<bool> addDuplicates;
    if (const auto d = in.value(QStringLiteral("duplicates"))) {
        if (*d != QLatin1String("skip") && *d != QLatin1String("add"))
            throw UsageError{QStringLiteral("--duplicates is skip or add, not \"%1\"").arg(*d)};
        addDuplicates = *d == QLatin1String("add");
    }
    // The file is read before the store is opened, so an unreadable FILE is reported without
    // touching the database.
    QFile file(args.at(1));
    if (!file.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("cannot read %1: %2").arg(args.at(1), file.errorString()));
    // Held in memory for both passes. If the file changes on disk after this, the import still
    // works on what the preview showed.
    const QByteArray data = file.readAll();
    file.close();

    std::unique_ptr<Store> store;
    try {
        // Opened in the default mode, not ReadOnly as export does, because importContacts() writes
        // through this same store. A --preview run opens it in this way too.
        store = Store::open(args.at(0));
        const exchange::ImportPreview preview =
            exchange::previewImport(data, options, duplicateIndex(*store), 0);
        printPreview(args.at(1), preview);
        // The preview should be out before a failure message or a long import follows.
        out().flush();
        // Comes before the --preview test on purpose: a preview of a faulty file also ends as a
        // failure, so a script can use --preview to check a file.
        if (!preview.ok())
            return failure(QStringLiteral("%1 cannot be imported: %2; nothing was written")
                               .arg(args.at(1), preview.problems.firstError()));
        // Comes before the duplicates question, so a preview needs no --duplicates choice.
        if (in.flag(QStringLiteral("preview")))
            return 0;
        // Duplicates need an explicit decision. Without one the command stops here, having shown
        // which contacts they are.
        if (preview.duplicateCount > 0 && !addDuplicates)
            return failure(QStringLiteral("%1 there already: say --duplicates skip or --duplicates add; "
                                          "nothing was written")
                               .arg(preview.duplicateCount == 1
                                        ? QStringLiteral("1 contact is")
                                        : QStringLiteral("%1 contacts are").arg(preview.duplicateCount)));
        // The imported contacts are given the first user in the store's order as their manager, or
        // an empty ID when the database has no users.
        const auto users = store->users();
        const QString manager = users.empty() ? QString() : users.front().id;
        // The fallback false is reached only when the preview found no duplicates, as the check
        // above returned otherwise. Should one turn up since then, skip is the choice passed on.
        const exchange::ImportOutcome outcome =
            importContacts(*store, data, options, addDuplicates.value_or(false), manager);
        // importContacts() can report a failure in its outcome as well as by a StoreError, so both
        // paths must be handled.
        if (!outcome.error.isEmpty())
            return failure(
                QStringLiteral("the import failed, and nothing was written: %1").arg(outcome.error));
        out() << QStringLiteral("Imported %1 contact%2 into %3")
                     .arg(outcome.added)
                     .arg(outcome.added == 1 ? "" : "s")
                     .arg(store->path());
        if (outcome.skipped > 0)
            out() << QStringLiteral(" (%1 already there skipped)").arg(outcome.skipped);
        out() << ".\n";
    } catch (const StoreError &e) {
        return failure(QString::fromUtf8(e.what()));
    }
    return 0;
}

} // namespace

// The words skip and add and the option names are spelled out both here and in import(); a change
// to one needs the other.
Command importCommand()
{
    return {
        .name = QStringLiteral("import"),
        .forms = {QStringLiteral("DB FILE [--format vcf|csv] [--map COLUMN=FIELD]... [--duplicates skip|add] "
                                 "[--preview]")},
        .summary = QStringLiteral("Imports the contacts of a vCard or CSV file into a contact database."),
        .description = QStringLiteral(
            "Reads FILE (vCard 2.1, 3.0 or 4.0, or CSV with a header row), shows its preview (how many "
            "contacts, where each column or property goes, every problem with its line, the contacts already "
            "there: same e-mail address, or same name and company) and imports every contact in one "
            "transaction: all or nothing. A file with a fault is refused, naming the line and what is wrong "
            "there. When contacts are there already, --duplicates says whether to skip or add them.\n"
            "FIELD is name, first-name, last-name, company, title, address1, address2, address3, city, "
            "state, "
            "postal-code, country, phone, mobile, home-phone, fax, email, web-page, notes, or none."),
        .options = {{QStringLiteral("format"),
                     QStringLiteral("The file's format: vcf or csv (by its extension, else its first line, "
                                    "unless given)."),
                     QStringLiteral("FORMAT")},
                    {QStringLiteral("map"),
                     QStringLiteral("Maps the CSV column COLUMN onto FIELD (or none: leaves it out); may be "
                                    "given for several columns."),
                     QStringLiteral("COLUMN=FIELD")},
                    {QStringLiteral("duplicates"),
                     QStringLiteral("What to do with contacts that are there already: skip or add."),
                     QStringLiteral("WHAT")},
                    {QStringLiteral("preview"), QStringLiteral("Shows the preview only; writes nothing.")}},
        .run = import,
    };
}

} // namespace cmhost
