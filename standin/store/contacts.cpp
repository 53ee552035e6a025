// Contacts and their fields.
#include "store/store.h"

namespace cmhost {

namespace {

// Field ID -> the statements that read and write it (fixed texts, never built
// from input).
struct FieldSql {
    int id;
    const char *select;
    const char *update;
};
const FieldSql fieldSql[] = {
    {field::UniqueId, "SELECT id FROM contacts WHERE id = ?1", nullptr},
    {field::RecordManager, "SELECT manager FROM contacts WHERE id = ?1",
     "UPDATE contacts SET manager = ?2 WHERE id = ?1"},
    {field::Company, "SELECT company FROM contacts WHERE id = ?1",
     "UPDATE contacts SET company = ?2 WHERE id = ?1"},
    {field::Name, "SELECT name FROM contacts WHERE id = ?1", "UPDATE contacts SET name = ?2 WHERE id = ?1"},
    {field::LastMeeting, "SELECT last_meeting FROM contacts WHERE id = ?1",
     "UPDATE contacts SET last_meeting = ?2 WHERE id = ?1"},
    {field::LastReach, "SELECT last_reach FROM contacts WHERE id = ?1",
     "UPDATE contacts SET last_reach = ?2 WHERE id = ?1"},
    {field::LastAttempt, "SELECT last_attempt FROM contacts WHERE id = ?1",
     "UPDATE contacts SET last_attempt = ?2 WHERE id = ?1"},
    {field::LetterDate, "SELECT letter_date FROM contacts WHERE id = ?1",
     "UPDATE contacts SET letter_date = ?2 WHERE id = ?1"},
    {field::ContactType, "SELECT contact_type FROM contacts WHERE id = ?1",
     "UPDATE contacts SET contact_type = ?2 WHERE id = ?1"},
};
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

void Store::setFields(const QString &contactId, const std::vector<std::pair<int, QString>> &values)
{
    if (values.empty())
        return;
    transaction([&] {
        for (const auto &[id, value] : values) {
            const FieldSql *f = sqlFor(id);
            if (!f || !f->update)
                throw StoreError("field " + std::to_string(id) + " cannot be set");
            auto &s = prepare(f->update);
            Use u(s);
            s.bind(1, contactId).bind(2, value);
            s.run();
            if (s.affected() != 1)
                throw StoreError("no contact with ID " + contactId.toStdString());
        }
    });
}

namespace {

// The columns of the two queries below, in their order.
template <typename S> ContactRow contactRow(const S &s)
{
    ContactRow r;
    r.id = s.text(0);
    r.name = s.text(1);
    r.company = s.text(2);
    r.manager = s.text(3);
    r.type = s.text(4);
    for (int i = 0; i < 4; ++i)
        r.dates[std::size_t(i)] = s.text(5 + i);
    return r;
}

} // namespace

std::vector<ContactRow> Store::contacts()
{
    std::vector<ContactRow> rows;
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
    if (!s.step())
        return std::nullopt;
    return contactRow(s);
}

} // namespace cmhost
