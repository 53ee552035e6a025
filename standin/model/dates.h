// Dates as the contact manager reads and keeps them.
#pragma once

#include "automation/variant.h"

#include <QString>

#include <optional>

namespace cmhost {

// Stored date text <-> automation value ("" stays the empty text).
automation::Variant storedToVariant(const QString &stored);
QString dateToStored(automation::Date date);

// Field 27 of a history record: the date and time as the program wrote them,
// in the user's locale. The contact manager keeps the text exactly as sent and
// reads from it the moment the record stands for.
struct MomentReading {
    std::optional<QString> moment; // ISO 8601, when the text could be read
    QString problem;               // otherwise: why not, for the caller's error
};

// Reads the moment of a field-27 text.
//
// First as the contact manager's own locale writes it (on the desktop the
// program and the contact manager share the user's locale). Two processes may
// run under different locales, though: a text that the own locale does not
// write is read as every locale that writes it exactly so, and taken only when
// all of them agree on the moment. A text that no locale writes, or that
// stands for different moments in different locales (3/4 is 4 March in one
// and 3 April in another), is refused with a problem that names the text.
// A date alone and ISO 8601 are read too. A recording writes the same text on
// every record: the last reading is remembered while the locale stays.
MomentReading readMoment(const QString &text);

} // namespace cmhost
