// Contacts written out for other programs: vCard 4.0 (RFC 6350) and CSV
// (RFC 4180, UTF-8 with a byte-order mark, CRLF), both read back by
// ContactFile to the same contacts.
#pragma once

#include "exchange/contact.h"

#include <QByteArray>
#include <QStringList>

namespace cmhost::exchange {

// One card, lines folded at 75 bytes, ending in CRLF.
QByteArray vcard(const Contact &contact);

// What a CSV file begins with: a byte-order mark, so that spreadsheets read it as UTF-8.
QByteArray csvStart();
// One record: every field quoted, quotes doubled, ending in CRLF.
QByteArray csvRecord(const QStringList &fields);
// The header of a contacts export: every field's label, in order.
QStringList contactColumns();
QStringList contactValues(const Contact &contact);

} // namespace cmhost::exchange
