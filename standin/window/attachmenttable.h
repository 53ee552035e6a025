// The attachments pane: the files attached to the contact the window shows.
#pragma once

#include "model/host.h"
#include "window/recordtable.h"

#include <memory>
#include <vector>

namespace cmhost {

class AttachmentTable : public RecordTable {
    Q_OBJECT
public:
    enum Column { Name, Size, Attached, Path, ColumnCount };

    explicit AttachmentTable(std::shared_ptr<Host> host, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Shows the attachments of `contactId` ("" for none). For the contact
    // shown already, only what changed changes: the file picked stays picked.
    // A read that fails keeps what is shown, until the next change.
    void show(const QString &contactId);
    // The attached file's full path.
    QString pathAt(int row) const;

private:
    std::shared_ptr<Host> host_;
    QString contact_;
    std::vector<AttachmentRow> rows_;
};

} // namespace cmhost
