// One contact as a file brings it in or an export writes it out.
#pragma once

#include "exchange/fields.h"

#include <QString>

#include <array>

namespace cmhost::exchange {

struct Contact {
    std::array<QString, fieldCount> values;
    int line = 0;      // where it begins in its file (from 1)
    qint64 offset = 0; // the byte where it begins, for progress over a file

    const QString &value(Field f) const { return values[std::size_t(f)]; }
    void set(Field f, QString text) { values[std::size_t(f)] = std::move(text); }
    bool has(Field f) const { return !value(f).isEmpty(); }
    // No field holds anything.
    bool isEmpty() const;
    bool operator==(const Contact &other) const { return values == other.values; }
};

// The name to show for the contact: its name, else its first and last name,
// else its company, else its e-mail address.
QString displayName(const Contact &contact);

// Fills the name from the first and last name when the file gave only those.
void completeName(Contact &contact);

} // namespace cmhost::exchange
