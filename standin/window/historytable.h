// The history pane: the history records of the contact the window shows.
#pragma once

#include "model/host.h"
#include "window/recordtable.h"

#include <QHash>

#include <memory>
#include <vector>

namespace cmhost {

class HistoryTable : public RecordTable {
    Q_OBJECT
public:
    enum Column { Date, Type, Regarding, RecordManager, ColumnCount };

    explicit HistoryTable(std::shared_ptr<Host> host, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Shows the records of `contactId` ("" for none). For the contact shown
    // already, only what changed changes: the record picked stays picked.
    // A read that fails keeps what is shown, until the next change.
    void show(const QString &contactId);
    // Reads the users' names anew (another database).
    void readUsers();
    const QString &contact() const { return contact_; }

private:
    std::shared_ptr<Host> host_;
    QString contact_;
    std::vector<HistoryRow> rows_;
    QHash<QString, QString> userNames_;
};

// What a history type code means, where the contact manager knows it ("" when
// it does not).
QString historyTypeName(const QString &code);

} // namespace cmhost
