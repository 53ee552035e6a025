// Contact cards: what a person keeps of a contact (its name, company, title,
// address, phones, e-mail, web page and notes), new contacts and deleted ones.
#include "store/store.h"

#include <QRandomGenerator>

namespace cmhost {

namespace {

// The columns of field::cardFields(), in its order (fixed texts, never built from input).
#define CARD_COLUMNS                                                                                         \
    "name, first_name, last_name, company, title, address1, address2, address3, city, state, postal_code, "  \
    "country, phone, mobile_phone, home_phone, fax, email, web_page, notes"
// Must equal the number of names in CARD_COLUMNS and of IDs in field::cardFields(). cardOf() reads
// this many columns after the ID, and addContacts() binds this many after the manager, so a new
// card field has to be added in all these places and in the INSERT's parameter list.
constexpr int cardColumns = 19;

// Where a field goes in a card's values; -1 for a field no card has.
int cardIndex(int fieldId)
{
    // The position in this list is also the position in CARD_COLUMNS, which is what lets an index
    // stand for a column.
    const std::vector<int> &ids = field::cardFields();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == fieldId)
            return int(i);
    }
    return -1;
}

// A new contact's unique ID, from random bits.
QString newContactId()
{
    return contactIdOf(QRandomGenerator::system()->generate64());
}

// Expects a row selected as id followed by CARD_COLUMNS: column 0 is the ID and columns 1 to 19
// become values 0 to 18.
template <typename S> ContactCard cardOf(S &s)
{
    ContactCard card;
    card.id = s.text(0);
    card.values.reserve(cardColumns);
    for (int i = 0; i < cardColumns; ++i)
        card.values.push_back(s.text(1 + i));
    return card;
}

} // namespace

QString contactIdOf(quint64 bits)
{
    // Exactly 32 characters, without I, O, 0 and 1, so that any five bits pick one.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString id;
    // Takes five bits at a time from the low end, with a dash after the sixth character. Twelve
    // characters use 60 bits, and the top four are ignored. For example, 33 is 1 + 1 * 32, so it
    // gives B, B and then only A: BBAAAA-AAAAAA.
    for (int i = 0; i < 12; ++i) {
        id.append(QLatin1Char(alphabet[bits & 31]));
        bits >>= 5;
        if (i == 5)
            id.append(QLatin1Char('-'));
    }
    return id;
}

std::optional<ContactCard> Store::card(const QString &id)
{
    auto &s = prepare("SELECT id, " CARD_COLUMNS " FROM contacts WHERE id = ?1");
    Use u(s);
    s.bind(1, id);
    if (!s.step())
        return std::nullopt;
    return cardOf(s);
}

void Store::forEachCard(const std::function<void(const ContactCard &)> &each, const std::vector<QString> *ids)
{
    // No list means every contact in seq order; an empty list means none.
    if (!ids) {
        auto &s = prepare("SELECT id, " CARD_COLUMNS " FROM contacts ORDER BY seq");
        Use u(s);
        while (s.step())
            each(cardOf(s));
        return;
    }
    // Follows the caller's order. An ID that has no contact is skipped silently, and one listed
    // twice is visited twice.
    for (const QString &id : *ids) {
        if (const auto c = card(id))
            each(*c);
    }
}

QString Store::addContact(const std::vector<std::pair<int, QString>> &values, const QString &manager)
{
    QString id;
    addContacts(manager, [&](const AddContact &add) { id = add(values); });
    return id;
}

void Store::addContacts(const QString &manager, const std::function<void(const AddContact &add)> &fill)
{
    // All contacts that fill adds share one transaction and one prepared insert. The add function
    // refers to locals of this body, so fill must not keep it for use after it returns.
    transaction([&] {
        auto &s =
            prepare("INSERT INTO contacts(id, manager, " CARD_COLUMNS ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, "
                    "?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21)");
        const AddContact add = [&](const std::vector<std::pair<int, QString>> &values) {
            std::vector<QString> card(cardColumns);
            // A field given twice keeps its last text, and a field that is not on the card throws
            // before this contact is inserted.
            for (const auto &[fieldId, text] : values) {
                const int i = cardIndex(fieldId);
                if (i < 0)
                    throw StoreError("field " + std::to_string(fieldId) + " is not one of a contact card");
                card[std::size_t(i)] = text;
            }
            const QString id = newContactId();
            Use u(s);
            s.bind(1, id).bind(2, manager);
            // Parameters 1 and 2 are the ID and the manager, so value 0 (name) goes to ?3 and
            // value 18 (notes) to ?21.
            for (int i = 0; i < cardColumns; ++i)
                s.bind(3 + i, card[std::size_t(i)]);
            s.run();
            return id;
        };
        fill(add);
    });
}

Store::Belongings Store::belongings(const std::vector<QString> &ids)
{
    Belongings b;
    auto &h = prepare("SELECT count(*) FROM history WHERE contact_id = ?1");
    auto &a = prepare("SELECT count(*) FROM attachments WHERE contact_id = ?1");
    // Totals over the whole list; an ID listed twice is counted twice.
    for (const QString &id : ids) {
        {
            Use u(h);
            h.bind(1, id);
            if (h.step())
                b.history += h.integer(0);
        }
        Use u(a);
        a.bind(1, id);
        if (a.step())
            b.attachments += a.integer(0);
    }
    return b;
}

void Store::deleteContacts(const std::vector<QString> &ids)
{
    // The cached row keys are dropped only after the transaction has returned, so a throw from it
    // leaves keys_ as it was.
    transaction([&] {
        for (const QString &id : ids) {
            {
                // Checked before anything of this contact is deleted.
                auto &user = prepare("SELECT name FROM users WHERE contact_id = ?1");
                Use u(user);
                user.bind(1, id);
                if (user.step())
                    throw StoreError(
                        QStringLiteral("%1 is the record of the user %2, which stays while the user "
                                       "does")
                            .arg(id, user.text(0))
                            .toStdString());
            }
            for (const char *sql : {"DELETE FROM recording_fields WHERE contact_id = ?1",
                                    "DELETE FROM history WHERE contact_id = ?1",
                                    "DELETE FROM attachments WHERE contact_id = ?1"}) {
                auto &s = prepare(sql);
                Use u(s);
                s.bind(1, id);
                s.run();
            }
            auto &s = prepare("DELETE FROM contacts WHERE id = ?1");
            Use u(s);
            s.bind(1, id);
            s.run();
            // An ID listed twice also ends here, since its second delete finds no row.
            if (s.affected() != 1)
                throw StoreError("no contact with ID " + id.toStdString());
        }
    });
    // Their row keys are gone with them.
    for (const QString &id : ids)
        keys_.erase(id);
}

} // namespace cmhost
