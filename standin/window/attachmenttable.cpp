/*
 * Serves the attachments of one contact to Qt's views as a flat table. show() is where rows come
 * in: it reads them from the store and passes them to replace() or update(), depending on whether
 * the contact is a new one. data() and pathAt() then answer from rows_ without going to the store.
 */
#include "window/attachmenttable.h"

#include "window/contacttable.h"

#include <QLocale>

namespace cmhost {

AttachmentTable::AttachmentTable(std::shared_ptr<Host> host, QObject *parent)
    : RecordTable(parent), host_(std::move(host))
{
}

int AttachmentTable::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, so a valid parent counts none.
    return parent.isValid() ? 0 : int(rows_.size());
}

int AttachmentTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AttachmentTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Name:
        return tr("File");
    case Size:
        return tr("Size");
    case Attached:
        return tr("Attached");
    case Path:
        return tr("Location");
    default:
        return {};
    }
}

QVariant AttachmentTable::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const AttachmentRow &r = rows_[std::size_t(index.row())];
    if (role == Qt::TextAlignmentRole && index.column() == Size)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole && index.column() == Path)
        return r.path;
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Name:
        return r.name;
    case Size:
        return QLocale().formattedDataSize(r.size);
    case Attached:
        return localDate(r.attached);
    case Path:
        return r.path;
    default:
        return {};
    }
}

void AttachmentTable::show(const QString &contactId)
{
    std::vector<AttachmentRow> fresh;
    bool read = true;
    if (!contactId.isEmpty() && host_->isOpen()) {
        try {
            fresh = host_->store()->attachmentsOf(contactId);
        } catch (const StoreError &) {
            read = false;
        }
    }
    // For another contact the rows are replaced even when the read failed: an empty pane is better
    // than the previous contact's files under the new one.
    if (contactId != contact_) {
        contact_ = contactId;
        replace(rows_, std::move(fresh));
    } else if (read) {
        // The comparison covers the four fields data() shows; a field added there belongs here
        // too.
        update(rows_, std::move(fresh), [](const AttachmentRow &a, const AttachmentRow &b) {
            return a.path == b.path && a.name == b.name && a.size == b.size && a.attached == b.attached;
        });
    }
}

QString AttachmentTable::pathAt(int row) const
{
    return row >= 0 && row < rowCount() ? rows_[std::size_t(row)].path : QString();
}

} // namespace cmhost
