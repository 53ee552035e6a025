/*
 * Shows one contact's history records as a flat table and turns the codes and IDs in them into
 * names only when data() is asked for a cell. show() reads the records from the store and hands
 * them to replace() for another contact, or to update() for the one already shown. The rows hold
 * manager IDs; the names are in a separate map, which readUsers() must fill again when the
 * database changes. Both readers catch StoreError, so a failed read does not reach their caller.
 */
#include "window/historytable.h"

#include "window/contacttable.h"

#include <QDateTime>
#include <QLocale>

namespace cmhost {

QString historyTypeName(const QString &code)
{
    // The contact manager's own type numbers, and the two the program adds
    // (100 a note, 50 a fax).
    static const QHash<QString, const char *> names{
        {QStringLiteral("0"), QT_TRANSLATE_NOOP("cmhost::HistoryTable", "Call attempted")},
        {QStringLiteral("1"), QT_TRANSLATE_NOOP("cmhost::HistoryTable", "Call completed")},
        {QStringLiteral("2"), QT_TRANSLATE_NOOP("cmhost::HistoryTable", "Call received")},
        {QStringLiteral("5"), QT_TRANSLATE_NOOP("cmhost::HistoryTable", "Letter sent")},
        {QStringLiteral("6"), QT_TRANSLATE_NOOP("cmhost::HistoryTable", "Meeting held")},
        {QStringLiteral("7"), QT_TRANSLATE_NOOP("cmhost::HistoryTable", "Meeting not held")},
        {QStringLiteral("8"), QT_TRANSLATE_NOOP("cmhost::HistoryTable", "To-do done")},
        {QStringLiteral("9"), QT_TRANSLATE_NOOP("cmhost::HistoryTable", "To-do not done")},
        {QStringLiteral("10"), QT_TRANSLATE_NOOP("cmhost::HistoryTable", "Timer")},
        {QStringLiteral("11"), QT_TRANSLATE_NOOP("cmhost::HistoryTable", "Call erased")},
        {QStringLiteral("12"), QT_TRANSLATE_NOOP("cmhost::HistoryTable", "Contact deleted")},
        {QStringLiteral("13"), QT_TRANSLATE_NOOP("cmhost::HistoryTable", "Contact updated")},
        {QStringLiteral("15"), QT_TRANSLATE_NOOP("cmhost::HistoryTable", "Activity updated")},
        {QStringLiteral("16"), QT_TRANSLATE_NOOP("cmhost::HistoryTable", "E-mail sent")},
        {QStringLiteral("17"), QT_TRANSLATE_NOOP("cmhost::HistoryTable", "Call, left message")},
        {QStringLiteral("18"), QT_TRANSLATE_NOOP("cmhost::HistoryTable", "Fax sent")},
        {QStringLiteral("19"), QT_TRANSLATE_NOOP("cmhost::HistoryTable", "Sync sent")},
        {QStringLiteral("20"), QT_TRANSLATE_NOOP("cmhost::HistoryTable", "Sync received")},
        {QStringLiteral("21"), QT_TRANSLATE_NOOP("cmhost::HistoryTable", "Fields replaced")},
        {QStringLiteral("22"), QT_TRANSLATE_NOOP("cmhost::HistoryTable", "To-do erased")},
        {QStringLiteral("23"), QT_TRANSLATE_NOOP("cmhost::HistoryTable", "Meeting erased")},
        {QStringLiteral("24"), QT_TRANSLATE_NOOP("cmhost::HistoryTable", "Error")},
        {QStringLiteral("50"), QT_TRANSLATE_NOOP("cmhost::HistoryTable", "Fax sent")},
        {QStringLiteral("100"), QT_TRANSLATE_NOOP("cmhost::HistoryTable", "Note")},
    };
    const auto it = names.constFind(code);
    // The hash is built once and holds untranslated texts, as QT_TRANSLATE_NOOP only marks them
    // for the translation tools. tr() runs at each lookup, so a translator installed later still
    // takes effect. The context named in the macro has to be the class whose tr() is called here,
    // or the translations are not found.
    return it == names.cend() ? QString() : HistoryTable::tr(*it);
}

HistoryTable::HistoryTable(std::shared_ptr<Host> host, QObject *parent)
    : RecordTable(parent), host_(std::move(host))
{
    readUsers();
}

int HistoryTable::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int HistoryTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Date:
        return tr("Date");
    case Type:
        return tr("Type");
    case Regarding:
        return tr("Regarding");
    case RecordManager:
        return tr("Record Manager");
    default:
        return {};
    }
}

QVariant HistoryTable::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const HistoryRow &r = rows_[std::size_t(index.row())];
    if (role == Qt::ToolTipRole) {
        if (index.column() == Regarding)
            return r.regarding;
        if (index.column() == Type)
            return tr("Type %1").arg(r.type);
        if (index.column() == Date)
            return tr("As recorded: %1").arg(r.dateText);
        return {};
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Date:
        return localDate(r.when);
    case Type: {
        const QString name = historyTypeName(r.type);
        // A code without a name shows as itself: "6" gives "Meeting held", "77" gives "77".
        return name.isEmpty() ? r.type : name;
    }
    case Regarding: {
        // Several lines show as one; the tool tip has them all.
        QString text = r.regarding;
        // The pair goes first: "a\r\nb" becomes "a / b". Were \n replaced first, the \r would stay
        // in the text.
        text.replace(QLatin1String("\r\n"), QLatin1String(" / "))
            .replace(QLatin1Char('\n'), QLatin1String(" / "));
        return text;
    }
    case RecordManager:
        return userNames_.value(r.manager, r.manager);
    default:
        return {};
    }
}

void HistoryTable::show(const QString &contactId)
{
    std::vector<HistoryRow> fresh;
    bool read = true;
    if (!contactId.isEmpty() && host_->isOpen()) {
        try {
            fresh = host_->store()->historyOf(contactId);
        } catch (const StoreError &) {
            read = false;
        }
    }
    // Another contact replaces the rows even when the read failed (fresh is then empty), so that
    // the previous contact's records do not stand under the new one. For the same contact a failed
    // read leaves the rows alone, while a closed database counts as read and empties them.
    if (contactId != contact_) {
        contact_ = contactId;
        replace(rows_, std::move(fresh));
    } else if (read) {
        update(rows_, std::move(fresh), [](const HistoryRow &a, const HistoryRow &b) {
            // These are the five fields data() reads. One newly shown there has to be compared
            // here too, or a change in it alone goes unnoticed.
            return a.type == b.type && a.regarding == b.regarding && a.dateText == b.dateText &&
                   a.manager == b.manager && a.when == b.when;
        });
    }
}

void HistoryTable::readUsers()
{
    // Cleared before the read: with the database closed or failing, managers then show as IDs, not
    // under names from another database.
    userNames_.clear();
    if (host_->isOpen()) {
        try {
            for (const auto &u : host_->store()->users())
                userNames_.insert(u.id, u.name);
        } catch (const StoreError &) {
        }
    }
    // Without rows the last index would be row -1, so nothing is emitted; the constructor's call
    // ends this way.
    if (!rows_.empty())
        emit dataChanged(index(0, RecordManager), index(rowCount() - 1, RecordManager));
}

} // namespace cmhost
