// cmhost show: what a contact database holds, read from its file.
#include "cli/command.h"

#include "store/store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <memory>

namespace cmhost {

namespace {

const QStringList tables{QStringLiteral("contacts"), QStringLiteral("users"), QStringLiteral("history"),
                         QStringLiteral("attachments"), QStringLiteral("commands")};

int show(const Invocation &in)
{
    const bool json = in.flag(QStringLiteral("json"));
    const QStringList &args = in.arguments();
    if (args.size() != 2)
        throw UsageError{
            QStringLiteral("show takes FILE and one of contacts, users, history, attachments, commands")};
    const QString what = args.at(1);
    if (!tables.contains(what))
        throw UsageError{QStringLiteral("cannot show \"%1\"").arg(what)};
    std::unique_ptr<Store> store;
    try {
        store = Store::open(args.at(0), Store::Mode::ReadOnly);
    } catch (const StoreError &e) {
        return failure(QString::fromUtf8(e.what()));
    }
    QJsonArray rows;
    QStringList lines;
    try {
        if (what == QLatin1String("contacts")) {
            std::map<QString, ContactCard> cards;
            store->forEachCard([&](const ContactCard &card) { cards.emplace(card.id, card); });
            for (const auto &c : store->contacts()) {
                QJsonObject o{{QStringLiteral("1"), c.id},        {QStringLiteral("26"), c.name},
                              {QStringLiteral("25"), c.company},  {QStringLiteral("6"), c.manager},
                              {QStringLiteral("41"), c.dates[0]}, {QStringLiteral("42"), c.dates[1]},
                              {QStringLiteral("43"), c.dates[2]}, {QStringLiteral("44"), c.dates[3]}};
                // The rest of the contact's card, by field ID.
                if (const auto card = cards.find(c.id); card != cards.end()) {
                    for (std::size_t i = 0; i < field::cardFields().size(); ++i)
                        o.insert(QString::number(field::cardFields()[i]), card->second.values.at(i));
                }
                rows.append(o);
                lines << QStringLiteral("%1  %2  %3  41=%4 42=%5 43=%6 44=%7")
                             .arg(c.id, -13)
                             .arg(c.name, -22)
                             .arg(c.company, -18)
                             .arg(c.dates[0], -10)
                             .arg(c.dates[1], -10)
                             .arg(c.dates[2], -10)
                             .arg(c.dates[3], -10);
            }
        } else if (what == QLatin1String("users")) {
            for (const auto &u : store->users()) {
                rows.append(QJsonObject{{QStringLiteral("position"), u.position},
                                        {QStringLiteral("id"), u.id},
                                        {QStringLiteral("name"), u.name}});
                lines << QStringLiteral("%1  %2  %3").arg(u.position, 3).arg(u.id, -13).arg(u.name);
            }
        } else if (what == QLatin1String("history")) {
            for (const auto &h : store->history()) {
                rows.append(QJsonObject{{QStringLiteral("25"), h.type},
                                        {QStringLiteral("26"), h.regarding},
                                        {QStringLiteral("27"), h.dateText},
                                        {QStringLiteral("29"), h.contactId},
                                        {QStringLiteral("6"), h.manager},
                                        {QStringLiteral("when"), h.when}});
                QString regarding = h.regarding;
                regarding.replace(QLatin1Char('\n'), QLatin1String("\\n"))
                    .replace(QLatin1Char('\r'), QLatin1String("\\r"));
                lines << QStringLiteral("%1  type %2  contact %3  by %4  \"%5\"")
                             .arg(h.when, -19)
                             .arg(h.type, -3)
                             .arg(h.contactId)
                             .arg(h.manager, regarding);
            }
        } else if (what == QLatin1String("attachments")) {
            for (const auto &a : store->attachments()) {
                rows.append(QJsonObject{{QStringLiteral("contact"), a.contactId},
                                        {QStringLiteral("path"), a.path},
                                        {QStringLiteral("name"), a.name},
                                        {QStringLiteral("size"), a.size},
                                        {QStringLiteral("attached"), a.attached}});
                lines << QStringLiteral("%1  %2  %3 bytes  %4")
                             .arg(a.contactId, -13)
                             .arg(a.attached)
                             .arg(a.size)
                             .arg(a.path);
            }
        } else {
            for (const auto &c : store->auxCommands()) {
                QJsonArray toolbars, menus;
                for (int t : c.toolbars)
                    toolbars.append(t);
                for (int m : c.menus)
                    menus.append(m);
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
                auto list = [](const QList<int> &l) {
                    QStringList s;
                    for (int i : l)
                        s << QString::number(i);
                    return s.isEmpty() ? QStringLiteral("-") : s.join(QLatin1Char(','));
                };
                lines << QStringLiteral("%1  toolbars %2  menus %3  %4")
                             .arg(c.name, list(c.toolbars), list(c.menus), c.command);
            }
        }
    } catch (const StoreError &e) {
        return failure(QString::fromUtf8(e.what()));
    }
    if (json)
        out() << QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Indented));
    else
        for (const auto &l : lines)
            out() << l << '\n';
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
            "Lists the contacts, users, history records, attachments or add-on commands stored in FILE. It "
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
