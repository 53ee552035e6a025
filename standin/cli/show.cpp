// cmhost show: what a contact database holds, read from its file.
#include "cli/command.h"

#include "store/store.h"
#include "window/historytable.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <memory>

namespace cmhost {

namespace {

// The names the second argument may take, also offered as the command's words. The usage error in
// show() and the form in showCommand() spell them out again, so a new name has to be added there
// too. It also needs its own branch, as show() treats what is left after the first four as
// commands.
const QStringList tables{QStringLiteral("contacts"), QStringLiteral("users"), QStringLiteral("history"),
                         QStringLiteral("attachments"), QStringLiteral("commands")};

// Rows as a table for a person: a header, then each row, the columns as wide
// as their widest text, two spaces apart; the last column is never padded.
QString table(const QStringList &header, const QList<QStringList> &rows)
{
    // One width per header column. A row may be shorter than the header but must not be longer, or
    // widths[i] would go past the end. With the header "ID" and a cell of 5 characters the width
    // is 5, and a cell that is not the last takes 7 with the gap.
    QList<qsizetype> widths(header.size(), 0);
    for (const auto &row : QList<QStringList>{header} + rows)
        for (qsizetype i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row.at(i).size());
    QString text;
    for (const auto &row : QList<QStringList>{header} + rows) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i)
            line += i + 1 < row.size() ? row.at(i).leftJustified(widths.at(i) + 2) : row.at(i);
        // Empty last columns leave no blanks at the line's end.
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        text += line + QLatin1Char('\n');
    }
    return text;
}

// A text on one line: its line breaks as \n and \r.
QString oneLine(QString text)
{
    // The text comes by value, so the caller's record keeps its breaks. Without the replacing, a
    // text of two lines would split its table row in two.
    return text.replace(QLatin1Char('\n'), QLatin1String("\\n"))
        .replace(QLatin1Char('\r'), QLatin1String("\\r"));
}

QString placements(const QList<int> &list)
{
    QStringList s;
    for (int i : list)
        s << QString::number(i);
    return s.isEmpty() ? QStringLiteral("-") : s.join(QLatin1Char(','));
}

// Checks the arguments, opens the store, gathers the rows and prints last, so a store that fails
// midway leaves no half table on the output. Wrong arguments leave as a UsageError; a StoreError
// ends in the result of failure().
int show(const Invocation &in)
{
    const bool json = in.flag(QStringLiteral("json"));
    const QStringList &args = in.arguments();
    if (args.size() != 2)
        throw UsageError{
            QStringLiteral("show takes FILE and one of contacts, users, history, attachments, commands")};
    const QString what = args.at(1);
    // The comparison heeds case: "Users" is refused. It comes before the store is opened, so a
    // mistyped name is reported even when the file cannot be read.
    if (!tables.contains(what))
        throw UsageError{QStringLiteral("cannot show \"%1\"").arg(what)};
    std::unique_ptr<Store> store;
    try {
        store = Store::open(args.at(0), Store::Mode::ReadOnly);
    } catch (const StoreError &e) {
        return failure(QString::fromUtf8(e.what()));
    }
    // Both forms are filled whatever the flag says; it decides at the end which one is printed.
    QJsonArray rows;
    QStringList header;
    QList<QStringList> lines;
    try {
        // Users and contacts by name where a row names them by ID.
        QHash<QString, QString> names;
        // The lookup costs a pass over the contacts, so it is left out for JSON, which keeps the
        // IDs, and for the two tables whose rows refer to no contact.
        if (!json && what != QLatin1String("users") && what != QLatin1String("commands"))
            for (const auto &c : store->contacts())
                names.insert(c.id, c.name);
        // An ID without an entry stands for itself, so a row that names an unknown contact shows
        // the bare ID instead of a blank.
        auto named = [&](const QString &id) { return names.value(id, id); };

        if (what == QLatin1String("contacts")) {
            header = {QStringLiteral("ID"),           QStringLiteral("Name"),
                      QStringLiteral("Company"),      QStringLiteral("Record manager"),
                      QStringLiteral("Last Meeting"), QStringLiteral("Last Reach"),
                      QStringLiteral("Last Attempt"), QStringLiteral("Letter Date")};
            // The cards are gathered by ID first, because the loop below goes by contacts() and
            // has to find the card that belongs to a contact. emplace keeps the first card if an
            // ID comes twice.
            std::map<QString, ContactCard> cards;
            store->forEachCard([&](const ContactCard &card) { cards.emplace(card.id, card); });
            for (const auto &c : store->contacts()) {
                QJsonObject o{{QStringLiteral("1"), c.id},        {QStringLiteral("26"), c.name},
                              {QStringLiteral("25"), c.company},  {QStringLiteral("6"), c.manager},
                              {QStringLiteral("41"), c.dates[0]}, {QStringLiteral("42"), c.dates[1]},
                              {QStringLiteral("43"), c.dates[2]}, {QStringLiteral("44"), c.dates[3]}};
                // The rest of the contact's card, by field ID.
                if (const auto card = cards.find(c.id); card != cards.end()) {
                    // values runs parallel to cardFields(): entry i is the text of field i of that
                    // list. insert replaces a key that is already there, so where a card field has
                    // one of the numbers above, the card's text wins. A contact without a card
                    // keeps just the eight keys.
                    for (std::size_t i = 0; i < field::cardFields().size(); ++i)
                        o.insert(QString::number(field::cardFields()[i]), card->second.values.at(i));
                }
                rows.append(o);
                // The manager goes through named() here, while the JSON object above holds the raw
                // ID.
                lines.append({c.id, c.name, c.company, named(c.manager), c.dates[0], c.dates[1], c.dates[2],
                              c.dates[3]});
            }
        } else if (what == QLatin1String("users")) {
            header = {QStringLiteral("Position"), QStringLiteral("ID"), QStringLiteral("Name")};
            for (const auto &u : store->users()) {
                rows.append(QJsonObject{{QStringLiteral("position"), u.position},
                                        {QStringLiteral("id"), u.id},
                                        {QStringLiteral("name"), u.name}});
                lines.append({QString::number(u.position), u.id, u.name});
            }
        } else if (what == QLatin1String("history")) {
            header = {QStringLiteral("When"), QStringLiteral("Type"), QStringLiteral("Contact"),
                      QStringLiteral("Record manager"), QStringLiteral("Regarding")};
            for (const auto &h : store->history()) {
                // The numeric keys belong to the kind of record: 25 and 26 are type and regarding
                // here, but company and name for a contact.
                rows.append(QJsonObject{{QStringLiteral("25"), h.type},
                                        {QStringLiteral("26"), h.regarding},
                                        {QStringLiteral("27"), h.dateText},
                                        {QStringLiteral("29"), h.contactId},
                                        {QStringLiteral("6"), h.manager},
                                        {QStringLiteral("when"), h.when}});
                // Comes back empty for a type without a name; the row then shows the number, as in
                // "type 250".
                const QString type = historyTypeName(h.type);
                lines.append({QString(h.when).replace(QLatin1Char('T'), QLatin1Char(' ')),
                              type.isEmpty() ? QStringLiteral("type %1").arg(h.type) : type,
                              named(h.contactId), named(h.manager), oneLine(h.regarding)});
            }
        } else if (what == QLatin1String("attachments")) {
            header = {QStringLiteral("Contact"), QStringLiteral("Attached"), QStringLiteral("Bytes"),
                      QStringLiteral("File")};
            for (const auto &a : store->attachments()) {
                rows.append(QJsonObject{{QStringLiteral("contact"), a.contactId},
                                        {QStringLiteral("path"), a.path},
                                        {QStringLiteral("name"), a.name},
                                        {QStringLiteral("size"), a.size},
                                        {QStringLiteral("attached"), a.attached}});
                lines.append({named(a.contactId),
                              QString(a.attached).replace(QLatin1Char('T'), QLatin1Char(' ')),
                              QString::number(a.size), oneLine(a.path)});
            }
        } else {
            // Reached for "commands" alone, since a name outside the list was refused at the
            // start.
            header = {QStringLiteral("Name"), QStringLiteral("Toolbars"), QStringLiteral("Tools menus"),
                      QStringLiteral("Program")};
            for (const auto &c : store->auxCommands()) {
                QJsonArray toolbars, menus;
                for (int t : c.toolbars)
                    toolbars.append(t);
                for (int m : c.menus)
                    menus.append(m);
                // Folder, caption, tooltip, icons and flags appear here and not in the table.
                rows.append(QJsonObject{{QStringLiteral("name"), c.name},
                                        {QStringLiteral("command"), c.command},
                                        {QStringLiteral("folder"), c.folder},
                                        {QStringLiteral("caption"), c.caption},
                                        {QStringLiteral("tooltip"), c.tooltip},
                                        {QStringLiteral("icon"), c.icon},
                                        {QStringLiteral("largeIcon"), c.largeIcon},
                                        {QStringLiteral("flags"), c.flags},
                                        {QStringLiteral("toolbars"), toolbars},
                                        {QStringLiteral("menus"), menus}});
                lines.append(
                    {oneLine(c.name), placements(c.toolbars), placements(c.menus), oneLine(c.command)});
            }
        }
    } catch (const StoreError &e) {
        return failure(QString::fromUtf8(e.what()));
    }
    // With no rows the JSON is an empty array and the table is its header line.
    if (json)
        out() << QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Indented));
    else
        out() << table(header, lines);
    out().flush();
    return 0;
}

} // namespace

Command showCommand()
{
    return {
        .name = QStringLiteral("show"),
        .forms = {QStringLiteral("FILE contacts|users|history|attachments|commands [--json]")},
        .summary = QStringLiteral("Lists what a contact database holds."),
        .description = QStringLiteral(
            "Lists the contacts, users, history records, attachments or add-on commands stored in FILE, as a "
            "table with the names of contacts, users and history types. It "
            "reads the file itself, also while a contact manager serves it, and sees every record a program "
            "has written as soon as its call returned."),
        .options = {{QStringLiteral("json"),
                     QStringLiteral("Prints the rows as JSON, keyed as the manual describes, in place of the "
                                    "table.")}},
        .words = tables,
        .run = show,
    };
}

} // namespace cmhost
