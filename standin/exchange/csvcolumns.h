// Which field of a contact each column of a CSV file fills, by the column's
// name in its header row: the names of the contact exports users bring (a
// webmail's "E-mail 1 - Value", a mail client's "Primary Email", a desktop
// client's "Business Street") and a spreadsheet's plain ones ("Name", "Phone",
// "City") map by themselves; `--map COLUMN=FIELD` maps any other.
#pragma once

#include "exchange/contact.h"
#include "exchange/mapping.h"
#include "exchange/problems.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace cmhost::exchange {

// A column mapped by hand: its name (in any case) and the field, or nothing
// to leave it out.
struct ColumnChoice {
    QString column;
    std::optional<Field> field;
};

// Parses "COLUMN=FIELD" (FIELD a key or label, or "none"); nothing and a
// message in `error` when it is not one.
std::optional<ColumnChoice> parseColumnChoice(const QString &text, QString *error);

class CsvColumns {
public:
    // The part of an address a column holds.
    enum class Part { Street, Street2, Street3, Extended, PoBox, City, Region, PostalCode, Country };

    struct Target {
        enum class Kind {
            None,    // left out
            Field,   // one field
            Phone,   // a phone field chosen by the type in another column
            Address, // a part of one of the addresses in the row
            TypeOf,  // the type of another column's value
        };
        Kind kind = Kind::None;
        exchange::Field field = exchange::Field::Name;
        int typeColumn = -1; // Phone: the column that names its type
        int group = 0;       // Address: which address (work, home, ...)
        Part part = Part::Street;
        bool several = false; // several values in one cell, joined by " ::: "
        bool weak = false;    // yields to a column whose name is surer of the field
    };

    // The mapping of a header row. A choice that names no column is an error
    // in `problems` (line 1).
    CsvColumns(const QStringList &header, const std::vector<ColumnChoice> &choices, Problems &problems);

    const std::vector<Target> &targets() const { return targets_; }
    // What the column fills, for the mapping ("Phone, Mobile phone, ... by Phone 1 - Type").
    QString describe(int column) const;

    // Fills `contact` from one record; what has no field goes to `report` and `problems`.
    void fill(const QStringList &record, int line, Contact &contact, MappingReport &report,
              Problems &problems) const;
    // Every column, in order, with what it fills.
    void declare(MappingReport &report) const;

private:
    QStringList header_;
    std::vector<Target> targets_;
    std::vector<int> order_; // the columns in the order their values are taken
    std::vector<QString> groupNames_;
};

} // namespace cmhost::exchange
