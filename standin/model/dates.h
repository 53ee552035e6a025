// Dates as the contact manager reads and keeps them.
#pragma once

#include "automation/variant.h"

#include <QString>

#include <optional>

namespace cmhost {

// Stored date text <-> automation value ("" stays the empty text).
automation::Variant storedToVariant(const QString &stored);
QString dateToStored(automation::Date date);

// Field 27 as the program writes it: the locale's short date with a four-digit
// year, a space, the locale's time. The format is worked out once per locale
// (a record walk reads thousands); anything else goes the general way. What
// is read is the moment as stored (ISO 8601), or nothing when it cannot be
// read.
std::optional<QString> readMoment(const QString &text);

} // namespace cmhost
