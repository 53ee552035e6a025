// Where each column of a CSV file, or each kind of vCard property, goes: a
// field, or nowhere ("left out"), with how many contacts had a value there.
#pragma once

#include <QHash>
#include <QString>

#include <vector>

namespace cmhost::exchange {

struct MappingRow {
    QString source; // a column's name, or a property ("TEL (cell)")
    QString target; // the field or fields it fills; empty: left out
    int count = 0;  // contacts that had a value there
    bool leftOut() const { return target.isEmpty(); }
};

class MappingReport {
public:
    // Declares a source before any value is seen (a CSV file's columns, in order).
    void declare(const QString &source, const QString &target);
    // Counts one contact's value under `source`.
    void count(const QString &source, const QString &target);
    // In the order first declared or seen.
    const std::vector<MappingRow> &rows() const { return rows_; }

private:
    MappingRow &row(const QString &source, const QString &target);
    std::vector<MappingRow> rows_;
    QHash<QString, std::size_t> index_;
};

} // namespace cmhost::exchange
