// Contact files in and out of a database: a file's contacts imported in one
// transaction, the contacts (all, or a lookup's) exported as vCard or CSV,
// and history exported as CSV. Used by the window and the command line alike.
#pragma once

#include "exchange/contactfile.h"
#include "exchange/preview.h"
#include "store/store.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <vector>

namespace cmhost {

// A card's fields as a contact file's contact, and back.
exchange::Contact contactOf(const ContactCard &card);
std::vector<std::pair<int, QString>> storedValues(const exchange::Contact &contact);
int fieldIdOf(exchange::Field field);

// The contacts there are, to find those a file repeats.
exchange::DuplicateIndex duplicateIndex(Store &store);

// Imports every contact of `data` in one transaction, with `manager` as their
// record manager; contacts already there are skipped unless `addDuplicates`.
// A file with a fault is refused (nothing written). `progress` (0 to 1)
// returns false to stop: nothing is written then. The new contacts' IDs go
// to `added` when given.
exchange::ImportOutcome importContacts(Store &store, const QByteArray &data,
                                       const exchange::ReadOptions &options, bool addDuplicates,
                                       const QString &manager,
                                       const std::function<bool(double)> &progress = {},
                                       std::vector<QString> *added = nullptr);

// All contacts (or those of `ids`, in that order) as vCard 4.0 or CSV.
QByteArray exportContacts(Store &store, exchange::Format format, const std::vector<QString> *ids = nullptr);
// The history records (of `ids`' contacts, or all) as CSV: each record's
// fields as stored, its moment also in ISO 8601, and its contact's name.
QByteArray exportHistory(Store &store, const std::vector<QString> *ids = nullptr);

} // namespace cmhost
