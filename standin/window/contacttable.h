// The contact list: a table over the contact window's current lookup. It holds
// the lookup's contact IDs only; the rows are read from the database as the
// view asks for them, a block at a time, and kept while they are shown.
#pragma once

#include "model/host.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QPalette>
#include <QSet>
#include <QTimer>

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace cmhost {

class ContactTable : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, Company, LastMeeting, LastReach, LastAttempt, LetterDate, ColumnCount };

    explicit ContactTable(std::shared_ptr<Host> host, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Takes the host's lookup anew (a new lookup, or another database).
    void reload();
    // Fields or holds of these contacts changed: their rows are read again
    // as they are shown ("" among them: every row).
    void refresh(const QSet<QString> &contacts);
    // The contact ID of a row ("" outside the table).
    QString idAt(int row) const;

    // Rows read at once when the view asks for one that is not kept.
    static constexpr int block = 64;
    // A block that could not be read (a busy or failing disk) shows as not
    // read, and is read again this long after.
    static constexpr int retryMs = 1000;
    // How many rows were read from the database so far.
    std::size_t rowsRead() const { return rowsRead_; }

private:
    // The row's contact as read; nothing for a contact that is gone or a
    // row that could not be read (see unreadable_).
    const ContactRow *rowAt(int row) const;
    // Reads the blocks that could not be read again.
    void retry();

    std::shared_ptr<Host> host_;
    std::vector<QString> ids_;
    mutable std::unordered_map<int, ContactRow> rows_;
    // Blocks that could not be read, by first row, and why.
    mutable std::map<int, QString> unreadable_;
    mutable QTimer retry_;
    mutable std::size_t rowsRead_ = 0;
};

// A stored date (ISO 8601, with a time of day or without) in the user's
// locale; "" stays "".
QString localDate(const QString &stored);

// The contrast of two colours, from 1 (none) to 21 (black on white).
double contrastRatio(const QColor &a, const QColor &b);
// The colour of a held contact's texts: dimmer than the palette's text, yet at
// 4.5:1 or more against its background.
QColor heldTextColour(const QPalette &palette);

} // namespace cmhost
