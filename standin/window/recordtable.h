// What the history and attachments panes share: the records of one contact,
// in the order the database stored them, kept up to date in place.
#pragma once

#include <QAbstractTableModel>

#include <unordered_map>
#include <vector>

namespace cmhost {

class RecordTable : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

protected:
    // Makes `rows` hold `fresh`, both in the order of their `seq`. Records
    // that are gone are removed, new ones inserted and changed ones told of,
    // so that the record the user picked and where the pane was scrolled stay
    // as they were. `same(a, b)`: whether two versions of a record show alike.
    template <typename Row, typename Same>
    void update(std::vector<Row> &rows, std::vector<Row> fresh, Same same);
    // Shows `fresh` in place of what was shown (another contact's records).
    template <typename Row> void replace(std::vector<Row> &rows, std::vector<Row> fresh)
    {
        beginResetModel();
        rows = std::move(fresh);
        endResetModel();
    }
};

template <typename Row, typename Same>
void RecordTable::update(std::vector<Row> &rows, std::vector<Row> fresh, Same same)
{
    std::unordered_map<qint64, std::size_t> place; // seq -> position in `fresh`
    for (std::size_t i = 0; i < fresh.size(); ++i)
        place.emplace(fresh[i].seq, i);

    // The records that stay must keep their order, or the list starts over.
    std::size_t last = 0;
    bool first = true;
    for (const Row &r : rows) {
        const auto it = place.find(r.seq);
        if (it == place.end())
            continue;
        if (!first && it->second <= last)
            return replace(rows, std::move(fresh));
        last = it->second;
        first = false;
    }

    // Gone: from the end, a run of rows at a time.
    for (int i = int(rows.size()) - 1; i >= 0;) {
        if (place.count(rows[std::size_t(i)].seq)) {
            --i;
            continue;
        }
        const int end = i;
        while (i >= 0 && !place.count(rows[std::size_t(i)].seq))
            --i;
        beginRemoveRows({}, i + 1, end);
        rows.erase(rows.begin() + (i + 1), rows.begin() + (end + 1));
        endRemoveRows();
    }

    // New, a run at a time before the next record that stays; changed, in place.
    std::size_t i = 0;
    for (std::size_t j = 0; j < fresh.size();) {
        if (i < rows.size() && rows[i].seq == fresh[j].seq) {
            if (!same(rows[i], fresh[j])) {
                rows[i] = std::move(fresh[j]);
                emit dataChanged(index(int(i), 0), index(int(i), columnCount() - 1));
            }
            ++i;
            ++j;
            continue;
        }
        std::size_t k = j;
        while (k < fresh.size() && (i >= rows.size() || fresh[k].seq != rows[i].seq))
            ++k;
        beginInsertRows({}, int(i), int(i + (k - j)) - 1);
        rows.insert(rows.begin() + std::ptrdiff_t(i),
                    std::make_move_iterator(fresh.begin() + std::ptrdiff_t(j)),
                    std::make_move_iterator(fresh.begin() + std::ptrdiff_t(k)));
        endInsertRows();
        i += k - j;
        j = k;
    }
}

} // namespace cmhost
