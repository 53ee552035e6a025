/*
 * Moves contacts between the store and contact files, and writes the history as CSV. The pairs
 * table translates field numbers in both directions, so imports and exports share one mapping. An
 * import reads the file inside a store transaction, compares each contact with an index of known
 * ones and is all or nothing; its result comes back as an ImportOutcome. The exports walk the
 * store's rows and build the whole file in memory.
 */
#include "model/contactfiles.h"

#include "exchange/writers.h"

#include <QHash>

#include <set>

namespace cmhost {

using exchange::Field;

namespace {

struct Pair {
    Field field;
    int id;
};
// Each field of a contact file and the store's field ID for it.
constexpr Pair pairs[] = {
    {Field::Name, field::Name},
    {Field::FirstName, field::FirstName},
    {Field::LastName, field::LastName},
    {Field::Company, field::Company},
    {Field::Title, field::Title},
    {Field::Address1, field::Address1},
    {Field::Address2, field::Address2},
    {Field::Address3, field::Address3},
    {Field::City, field::City},
    {Field::State, field::State},
    {Field::PostalCode, field::PostalCode},
    {Field::Country, field::Country},
    {Field::Phone, field::Phone},
    {Field::MobilePhone, field::MobilePhone},
    {Field::HomePhone, field::HomePhone},
    {Field::Fax, field::Fax},
    {Field::Email, field::Email},
    {Field::WebPage, field::WebPage},
    {Field::Notes, field::Notes},
};
// Catches a field added without its pair at compile time. It compares the number of entries only,
// not whether a field is listed twice.
static_assert(std::size(pairs) == exchange::fieldCount);

// Stopping an import: the transaction is rolled back.
struct Stopped {};

} // namespace

// Gives 0 for a field that has no pair.
int fieldIdOf(Field field)
{
    for (const Pair &p : pairs) {
        if (p.field == field)
            return p.id;
    }
    return 0;
}

// Card values carry no IDs of their own: value i belongs to entry i of cardFields(), so the order
// of both must agree. The loop ends with the shorter list, and IDs without a pair are passed over.
exchange::Contact contactOf(const ContactCard &card)
{
    exchange::Contact c;
    const std::vector<int> &ids = field::cardFields();
    for (std::size_t i = 0; i < ids.size() && i < card.values.size(); ++i) {
        for (const Pair &p : pairs) {
            if (p.id == ids[i])
                c.set(p.field, card.values[i]);
        }
    }
    return c;
}

// Fields the contact leaves empty are included too, so the result has one entry for each pair.
std::vector<std::pair<int, QString>> storedValues(const exchange::Contact &contact)
{
    std::vector<std::pair<int, QString>> values;
    for (const Pair &p : pairs)
        values.emplace_back(p.id, contact.value(p.field));
    return values;
}

exchange::DuplicateIndex duplicateIndex(Store &store)
{
    exchange::DuplicateIndex index;
    store.forEachCard([&](const ContactCard &card) {
        const exchange::Contact c = contactOf(card);
        index.addExisting(card.id, c.value(Field::Name), c.value(Field::Company), c.value(Field::Email));
    });
    return index;
}

exchange::ImportOutcome importContacts(Store &store, const QByteArray &data,
                                       const exchange::ReadOptions &options, bool addDuplicates,
                                       const QString &manager, const std::function<bool(double)> &progress,
                                       std::vector<QString> *added)
{
    exchange::ImportOutcome outcome;
    try {
        // Built once, outside the transaction, and copied for each run of it.
        const exchange::DuplicateIndex existing = duplicateIndex(store);
        std::vector<QString> ids;
        store.addContacts(manager, [&](const Store::AddContact &add) {
            // From the start each time: the transaction may run again.
            outcome = exchange::ImportOutcome{};
            ids.clear();
            // A fresh copy, because the loop adds to it. Contacts added by an abandoned run would
            // otherwise be taken for duplicates in the next one.
            exchange::DuplicateIndex index = existing;
            exchange::ContactFile file(data, options);
            exchange::Contact contact;
            while (file.next(contact)) {
                if (!addDuplicates && index.find(contact)) {
                    ++outcome.skipped;
                    continue;
                }
                // Later contacts of the same file are compared with this one too, not only with
                // those in the store.
                index.add(contact);
                ids.push_back(add(storedValues(contact)));
                ++outcome.added;
                // Counts added contacts, not skipped ones, so the callback runs after 512, 1024
                // and so on. Returning false from it stops the import.
                if (progress && (outcome.added % 512) == 0 && !progress(file.progress()))
                    throw Stopped{};
            }
            // Checked after the last contact, so an error anywhere in the file undoes the contacts
            // already added in this run.
            if (file.problems().hasErrors()) {
                outcome.error = file.problems().firstError();
                throw Stopped{};
            }
        });
        // The contacts are stored by now, so the answer is ignored.
        if (progress)
            progress(1.0);
        // Set on success only; a stopped or failed import leaves the caller's list as it was.
        if (added)
            *added = std::move(ids);
    } catch (const Stopped &) {
        outcome.added = 0;
        outcome.skipped = 0;
        // Both kinds of stop arrive here. No error text means the progress callback ended the
        // import; otherwise the file had an error and this stays false.
        outcome.stopped = outcome.error.isEmpty();
    } catch (const StoreError &e) {
        outcome = exchange::ImportOutcome{};
        outcome.error = QString::fromUtf8(e.what());
    }
    return outcome;
}

QByteArray exportContacts(Store &store, exchange::Format format, const std::vector<QString> *ids)
{
    QByteArray out;
    // Only CSV has a heading row, so without contacts a vCard export is empty and a CSV export
    // still has its columns.
    if (format == exchange::Format::Csv)
        out = exchange::csvStart() + exchange::csvRecord(exchange::contactColumns());
    store.forEachCard(
        [&](const ContactCard &card) {
            const exchange::Contact c = contactOf(card);
            out += format == exchange::Format::VCard ? exchange::vcard(c)
                                                     : exchange::csvRecord(exchange::contactValues(c));
        },
        ids);
    return out;
}

QByteArray exportHistory(Store &store, const std::vector<QString> *ids)
{
    QHash<QString, QString> names;
    // Names are collected for all contacts, whatever ids holds. The name is the first card value,
    // so this relies on cardFields() starting with it and on no card being without values.
    store.forEachCard([&](const ContactCard &card) { names.insert(card.id, card.values.front()); });
    QByteArray out = exchange::csvStart() +
                     exchange::csvRecord({QStringLiteral("Contact ID"), QStringLiteral("Contact"),
                                          QStringLiteral("Type"), QStringLiteral("Regarding"),
                                          QStringLiteral("Date and time"), QStringLiteral("Date (ISO 8601)"),
                                          QStringLiteral("Record manager"), QStringLiteral("Recorded")});
    // A null ids exports everything, while an empty list exports the heading row alone. The set is
    // therefore consulted only when ids is given.
    const std::set<QString> wanted = ids ? std::set<QString>(ids->begin(), ids->end()) : std::set<QString>();
    for (const HistoryRow &h : store.history()) {
        if (ids && !wanted.count(h.contactId))
            continue;
        // A row whose contact has no card is still written, with an empty name, because value()
        // returns an empty text for a missing key.
        out += exchange::csvRecord({h.contactId, names.value(h.contactId), h.type, h.regarding, h.dateText,
                                    h.when, h.manager, h.recorded});
    }
    return out;
}

} // namespace cmhost
