// Contacts and their fields.
#include "store/store.h"

namespace cmhost {

namespace {

// Field ID -> the statements that read and write it (fixed texts, never built
// from input). A date field also has the write that keeps a later date.
struct FieldSql {
    int id;
    const char *select;
    // Null for a field that can be read but not set, such as the unique ID; setFields() refuses
    // it.
    const char *update;
    // Null for fields that are not dates; setFields() then uses the plain update even when asked
    // to keep later dates.
    const char *later = nullptr;
};
// The third statement compares dates as text, so it relies on a format whose text order is its
// time order. An empty new value clears the field, and an empty stored one takes whatever is
// given. Otherwise the greater wins: with day 05 of a month stored, day 03 leaves it alone and day
// 09 replaces it.
#define CMHOST_DATE_FIELD(ID, COLUMN)                                                                        \
    {                                                                                                        \
        ID, "SELECT " COLUMN " FROM contacts WHERE id = ?1",                                                 \
            "UPDATE contacts SET " COLUMN " = ?2 WHERE id = ?1",                                             \
            "UPDATE contacts SET " COLUMN " = CASE WHEN ?2 = '' OR " COLUMN " = '' OR " COLUMN               \
            " < ?2 THEN ?2 ELSE " COLUMN " END WHERE id = ?1"                                                \
    }
const FieldSql fieldSql[] = {
    {field::UniqueId, "SELECT id FROM contacts WHERE id = ?1", nullptr},
    {field::RecordManager, "SELECT manager FROM contacts WHERE id = ?1",
     "UPDATE contacts SET manager = ?2 WHERE id = ?1"},
    {field::Company, "SELECT company FROM contacts WHERE id = ?1",
     "UPDATE contacts SET company = ?2 WHERE id = ?1"},
    {field::Name, "SELECT name FROM contacts WHERE id = ?1", "UPDATE contacts SET name = ?2 WHERE id = ?1"},
    CMHOST_DATE_FIELD(field::LastMeeting, "last_meeting"),
    CMHOST_DATE_FIELD(field::LastReach, "last_reach"),
    CMHOST_DATE_FIELD(field::LastAttempt, "last_attempt"),
    CMHOST_DATE_FIELD(field::LetterDate, "letter_date"),
    {field::ContactType, "SELECT contact_type FROM contacts WHERE id = ?1",
     "UPDATE contacts SET contact_type = ?2 WHERE id = ?1"},
    {field::FirstName, "SELECT first_name FROM contacts WHERE id = ?1",
     "UPDATE contacts SET first_name = ?2 WHERE id = ?1"},
    {field::LastName, "SELECT last_name FROM contacts WHERE id = ?1",
     "UPDATE contacts SET last_name = ?2 WHERE id = ?1"},
    {field::Title, "SELECT title FROM contacts WHERE id = ?1",
     "UPDATE contacts SET title = ?2 WHERE id = ?1"},
    {field::Address1, "SELECT address1 FROM contacts WHERE id = ?1",
     "UPDATE contacts SET address1 = ?2 WHERE id = ?1"},
    {field::Address2, "SELECT address2 FROM contacts WHERE id = ?1",
     "UPDATE contacts SET address2 = ?2 WHERE id = ?1"},
    {field::Address3, "SELECT address3 FROM contacts WHERE id = ?1",
     "UPDATE contacts SET address3 = ?2 WHERE id = ?1"},
    {field::City, "SELECT city FROM contacts WHERE id = ?1", "UPDATE contacts SET city = ?2 WHERE id = ?1"},
    {field::State, "SELECT state FROM contacts WHERE id = ?1",
     "UPDATE contacts SET state = ?2 WHERE id = ?1"},
    {field::PostalCode, "SELECT postal_code FROM contacts WHERE id = ?1",
     "UPDATE contacts SET postal_code = ?2 WHERE id = ?1"},
    {field::Country, "SELECT country FROM contacts WHERE id = ?1",
     "UPDATE contacts SET country = ?2 WHERE id = ?1"},
    {field::Phone, "SELECT phone FROM contacts WHERE id = ?1",
     "UPDATE contacts SET phone = ?2 WHERE id = ?1"},
    {field::MobilePhone, "SELECT mobile_phone FROM contacts WHERE id = ?1",
     "UPDATE contacts SET mobile_phone = ?2 WHERE id = ?1"},
    {field::HomePhone, "SELECT home_phone FROM contacts WHERE id = ?1",
     "UPDATE contacts SET home_phone = ?2 WHERE id = ?1"},
    {field::Fax, "SELECT fax FROM contacts WHERE id = ?1", "UPDATE contacts SET fax = ?2 WHERE id = ?1"},
    {field::Email, "SELECT email FROM contacts WHERE id = ?1",
     "UPDATE contacts SET email = ?2 WHERE id = ?1"},
    {field::WebPage, "SELECT web_page FROM contacts WHERE id = ?1",
     "UPDATE contacts SET web_page = ?2 WHERE id = ?1"},
    {field::Notes, "SELECT notes FROM contacts WHERE id = ?1",
     "UPDATE contacts SET notes = ?2 WHERE id = ?1"},
};
#undef CMHOST_DATE_FIELD
// Returns null for an ID not in the table, which both callers turn into a StoreError.
const FieldSql *sqlFor(int id)
{
    for (const auto &f : fieldSql)
        if (f.id == id)
            return &f;
    return nullptr;
}

} // namespace

std::vector<QString> Store::contactIds()
{
    std::vector<QString> ids;
    auto &s = prepare("SELECT id FROM contacts ORDER BY seq");
    Use u(s);
    while (s.step())
        ids.push_back(s.text(0));
    return ids;
}

bool Store::hasContact(const QString &id)
{
    auto &s = prepare("SELECT 1 FROM contacts WHERE id = ?1");
    Use u(s);
    s.bind(1, id);
    return s.step();
}

// Three outcomes to keep apart: an unknown field throws, an unknown contact gives nullopt, and a
// field without content gives its text as stored.
std::optional<QString> Store::field(const QString &contactId, int fieldId)
{
    const FieldSql *f = sqlFor(fieldId);
    if (!f)
        throw StoreError("unknown field " + std::to_string(fieldId));
    auto &s = prepare(f->select);
    Use u(s);
    s.bind(1, contactId);
    if (!s.step())
        return std::nullopt;
    return s.text(0);
}

void Store::setFields(const QString &contactId, const std::vector<std::pair<int, QString>> &values,
                      DateWrite dates, qint64 recording)
{
    // Returns before any statement runs, so an unknown contact goes unnoticed when there is
    // nothing to set.
    if (values.empty())
        return;
    auto body = [&] {
        // Values are written in the order given, so a field listed twice ends with the later
        // value, or with the later date under OnlyLater.
        for (const auto &[id, value] : values) {
            const FieldSql *f = sqlFor(id);
            if (!f || !f->update)
                throw StoreError("field " + std::to_string(id) + " cannot be set");
            // A recording keeps each date field's value from before its first
            // change and after its last, to put it back.
            const bool kept = recording != 0 && field::isDateField(id);
            // Used before and after the write. A missing contact reads as an empty string here and
            // is reported by the affected-row check after the update.
            auto read = [&] {
                auto &r = prepare(f->select);
                Use ur(r);
                r.bind(1, contactId);
                return r.step() ? r.text(0) : QString();
            };
            // Must be read before the update runs, since the old value cannot be recovered from
            // the row afterwards.
            const QString before = kept ? read() : QString();
            // OnlyLater matters only where the field has such a statement; a name or phone in the
            // same call is simply overwritten.
            auto &s = prepare(dates == DateWrite::OnlyLater && f->later ? f->later : f->update);
            Use u(s);
            s.bind(1, contactId).bind(2, value);
            s.run();
            // The update that keeps a later date still writes the row with its old value, so it
            // counts as one affected row and is not mistaken for a missing contact.
            if (s.affected() != 1)
                throw StoreError("no contact with ID " + contactId.toStdString());
            if (!kept)
                continue;
            // A later date the field kept is no change of the recording's.
            const QString after = read();
            if (after == before)
                continue;
            // The first change of a field in a recording inserts both values; later ones replace
            // only value_after. If a recording changes a date from A to B and then from B to C,
            // the row ends with A before and C after, which is what putting it back needs.
            auto &k = prepare("INSERT INTO recording_fields(recording, contact_id, field, value_before, value_after) "
                              "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(recording, contact_id, field) "
                              "DO UPDATE SET value_after = excluded.value_after");
            Use uk(k);
            k.bind(1, recording).bind(2, contactId).bind(3, qint64(id)).bind(4, before).bind(5, after);
            k.run();
        }
    };
    // One statement is a transaction of its own; a recording's keeping goes
    // with the write it keeps.
    if (values.size() == 1 && recording == 0)
        body();
    else
        transaction(body);
}

namespace {

// The columns of the two queries below, in their order.
template <typename S> ContactRow contactRow(const S &s)
{
    // Both queries that feed this must select the same nine columns in the same order, because
    // they are read by position.
    ContactRow r;
    r.id = s.text(0);
    r.name = s.text(1);
    r.company = s.text(2);
    r.manager = s.text(3);
    r.type = s.text(4);
    // Columns 5 to 8 fill dates 0 to 3: last meeting, last reach, last attempt and letter date.
    for (int i = 0; i < 4; ++i)
        r.dates[std::size_t(i)] = s.text(5 + i);
    return r;
}

} // namespace

std::vector<ContactRow> Store::contacts()
{
    std::vector<ContactRow> rows;
    // Sorted by seq like contactIds(), so both lists give the contacts in the same order.
    auto &s =
        prepare("SELECT id, name, company, manager, contact_type, last_meeting, last_reach, last_attempt, "
                "letter_date FROM contacts ORDER BY seq");
    Use u(s);
    while (s.step())
        rows.push_back(contactRow(s));
    return rows;
}

std::optional<ContactRow> Store::contact(const QString &id)
{
    auto &s =
        prepare("SELECT id, name, company, manager, contact_type, last_meeting, last_reach, last_attempt, "
                "letter_date FROM contacts WHERE id = ?1");
    Use u(s);
    s.bind(1, id);
    // An unknown ID is an ordinary answer here, nullopt, whereas setFields() throws for it.
    if (!s.step())
        return std::nullopt;
    return contactRow(s);
}

} // namespace cmhost
