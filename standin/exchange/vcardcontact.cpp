/*
 * Turns one parsed card into one contact. A first pass over the properties keeps the first FN, N,
 * ORG and TITLE and collects the repeatable ones in lists; the fields are then filled in a fixed
 * order. That order matters: ORG comes before FN, which is the company's name only when ORG gave
 * none, and a company card's name fields are cleared after both N and FN had their turn. Of
 * several phones of one kind, e-mails, addresses or web pages, the preferred one takes the field
 * and the others become warnings.
 */
#include "exchange/vcardcontact.h"

#include <algorithm>

namespace cmhost::exchange {

namespace {

// Properties that only frame or describe the card itself.
bool isFrame(const QByteArray &name)
{
    return name == "BEGIN" || name == "END" || name == "VERSION";
}

// A property's name for the mapping, with the type that chose its field.
QString sourceName(const VCardProperty &p, const char *type = nullptr)
{
    // A TEL with type "cell" is counted as "TEL (cell)", so the mapping shows each kind of phone
    // on its own row.
    QString name = QString::fromLatin1(p.name);
    if (type)
        name += QStringLiteral(" (%1)").arg(QLatin1String(type));
    return name;
}

// The preferred ones first (TYPE=pref, PREF=n), otherwise in file order.
std::vector<const VCardProperty *> byPreference(std::vector<const VCardProperty *> list)
{
    // A lower rank goes first. PREF=2 ranks 2, TYPE=pref ranks 1 and no preference ranks 101,
    // behind vCard 4.0's lowest preference of 100. A PREF that is not a number reads as 0 and is
    // raised to 1.
    auto rank = [](const VCardProperty *p) {
        const QList<QByteArray> pref = p->paramValues("PREF");
        if (!pref.isEmpty())
            return std::max(1, pref.front().toInt());
        return p->hasType("PREF") ? 1 : 101;
    };
    // The sort must be stable, since properties of equal rank are to stay in file order.
    std::stable_sort(list.begin(), list.end(),
                     [&](const VCardProperty *a, const VCardProperty *b) { return rank(a) < rank(b); });
    return list;
}

// A telephone number given as a tel: URI (VALUE=uri), as text with its extension.
QString phoneText(QString value)
{
    if (!value.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
        return value;
    value = value.mid(4);
    QStringList parts = value.split(QLatin1Char(';'));
    QString number = parts.takeFirst();
    // "tel:+1-555-0100;ext=12" becomes "+1-555-0100 ext. 12"; parameters other than ext are
    // dropped.
    for (const QString &p : parts) {
        const QString extension = p.mid(4).trimmed();
        if (p.startsWith(QLatin1String("ext="), Qt::CaseInsensitive) && !extension.isEmpty())
            number += QStringLiteral(" ext. ") + extension;
    }
    return number.trimmed();
}

// The type is the word shown in the mapping, or null for a TEL that no type placed.
struct Telephone {
    Field field;
    const char *type;
};

// Which phone field a TEL fills, by its types.
std::optional<Telephone> telephoneField(const VCardProperty &p)
{
    // The order of the tests decides for a TEL with several types: HOME with FAX is a fax, and
    // HOME with CELL is a mobile phone.
    if (p.hasType("FAX"))
        return Telephone{Field::Fax, "fax"};
    if (p.hasType("CELL") || p.hasType("MOBILE") || p.hasType("IPHONE"))
        return Telephone{Field::MobilePhone, "cell"};
    // No field holds a pager number; the empty result lets the caller count it as left out instead
    // of taking it for a plain phone.
    if (p.hasType("PAGER"))
        return std::nullopt;
    if (p.hasType("HOME"))
        return Telephone{Field::HomePhone, "home"};
    return Telephone{Field::Phone, nullptr};
}

void setAddress(Contact &contact, const QStringList &parts)
{
    // post office box; extended address; street; locality; region; postal code; country
    auto part = [&](int i) { return i < parts.size() ? parts[i].trimmed() : QString(); };
    // The street's lines keep their places: an empty first line leaves Address 1 empty.
    QStringList lines = parts.value(2).split(QLatin1Char('\n'));
    // The extended address goes below the street and the post office box below that. Street "1
    // Main St" with extended address "Suite 5" gives Address 1 "1 Main St" and Address 2 "Suite
    // 5".
    for (const int extra : {1, 0}) {
        if (!part(extra).isEmpty())
            lines << part(extra).split(QLatin1Char('\n'));
    }
    while (!lines.isEmpty() && lines.back().trimmed().isEmpty())
        lines.removeLast();
    // There are three street fields, so lines a, b, c, d become "a", "b" and "c, d". This also
    // keeps the index into the array below within its bounds.
    if (lines.size() > 3)
        lines = QStringList{lines[0], lines[1], lines.mid(2).join(QLatin1String(", "))};
    const Field street[] = {Field::Address1, Field::Address2, Field::Address3};
    for (int i = 0; i < lines.size(); ++i)
        contact.set(street[i], lines[i].trimmed());
    contact.set(Field::City, part(3));
    contact.set(Field::State, part(4));
    contact.set(Field::PostalCode, part(5));
    contact.set(Field::Country, part(6));
}

} // namespace

bool contactFromCard(const VCard &card, Contact &contact, MappingReport &report, Problems &problems)
{
    // The caller may pass the same contact for card after card, so nothing of an earlier one may
    // remain.
    contact = Contact{};
    contact.line = card.line;
    contact.offset = card.offset;

    // These point into card.properties, which stays unchanged for the whole call.
    std::vector<const VCardProperty *> tels, emails, addresses, urls, notes;
    const VCardProperty *fn = nullptr, *n = nullptr, *org = nullptr, *title = nullptr;
    bool companyCard = false;
    for (const VCardProperty &p : card.properties) {
        const QByteArray &name = p.name;
        if (name == "KIND") {
            const QByteArray kind = p.value.trimmed().toLower();
            if (kind == "group" || kind == "location") {
                problems.warning(card.line, QStringLiteral("a card of kind \"%1\" is no contact; left out")
                                                .arg(QString::fromLatin1(kind)));
                return false;
            }
            // KIND and X-ABSHOWAS both set this flag, so the last of them in the card decides.
            companyCard = kind == "org";
        } else if (name == "X-ABSHOWAS") {
            companyCard = p.value.trimmed().toUpper() == "COMPANY";
        } else if (name == "FN") {
            fn = fn ? fn : &p;
        } else if (name == "N") {
            n = n ? n : &p;
        } else if (name == "ORG") {
            org = org ? org : &p;
        } else if (name == "TITLE") {
            title = title ? title : &p;
        } else if (name == "TEL") {
            tels.push_back(&p);
        } else if (name == "EMAIL") {
            emails.push_back(&p);
        } else if (name == "ADR") {
            addresses.push_back(&p);
        } else if (name == "URL") {
            urls.push_back(&p);
        } else if (name == "NOTE") {
            notes.push_back(&p);
        } else if (!isFrame(name)) {
            report.count(sourceName(p), QString());
        }
    }

    // For plain values only. N, ORG and ADR go through components instead, because undoing the
    // escapes before the split would turn an escaped semicolon into a separator.
    auto text = [&](const VCardProperty *p) { return unescaped(decodedValue(*p, problems)).trimmed(); };
    if (n) {
        const QStringList parts = components(decodedValue(*n, problems));
        auto part = [&](int i) { return i < parts.size() ? parts[i].trimmed() : QString(); };
        contact.set(Field::LastName, part(0));
        contact.set(Field::FirstName, part(1));
        // Nothing but N has filled a field yet, so an N with neither last nor first name is not
        // counted.
        if (!contact.isEmpty())
            report.count(QStringLiteral("N"),
                         label(Field::LastName) + QLatin1String(", ") + label(Field::FirstName));
        if (!fn) {
            QStringList whole;
            // N holds last, first, additional, prefix and suffix, in that order; a name is written
            // prefix first. "Smith;Ann;;Dr.;" gives "Dr. Ann Smith".
            for (const int i : {3, 1, 2, 0, 4}) {
                if (!part(i).isEmpty())
                    whole << part(i);
            }
            contact.set(Field::Name, whole.join(QLatin1Char(' ')));
        }
    }
    if (org) {
        const QStringList parts = components(decodedValue(*org, problems));
        contact.set(Field::Company, parts.value(0).trimmed());
        report.count(QStringLiteral("ORG"), label(Field::Company));
        // components returns at least one part even for an empty value, so begin() + 1 is valid
        // here.
        if (std::any_of(parts.begin() + 1, parts.end(),
                        [](const QString &unit) { return !unit.trimmed().isEmpty(); }))
            report.count(QStringLiteral("ORG (department)"), QString());
    }
    const QString whole = fn ? text(fn) : QString();
    if (fn) {
        // On a company card FN repeats or replaces the company, never a person's name; a company
        // already taken from ORG stays.
        if (companyCard && !contact.has(Field::Company)) {
            contact.set(Field::Company, whole);
            report.count(QStringLiteral("FN"), label(Field::Company));
        } else if (!companyCard) {
            contact.set(Field::Name, whole);
            report.count(QStringLiteral("FN"), label(Field::Name));
        }
    }
    // N may have filled these above, and a company card is to have no person's name.
    if (companyCard) {
        contact.set(Field::Name, QString());
        contact.set(Field::FirstName, QString());
        contact.set(Field::LastName, QString());
    }
    if (title) {
        contact.set(Field::Title, text(title));
        report.count(QStringLiteral("TITLE"), label(Field::Title));
    }
    for (const VCardProperty *p : byPreference(tels)) {
        const auto tel = telephoneField(*p);
        // The tel: prefix and its parameters are taken apart only when VALUE=uri says the value is
        // a URI.
        const QString number = p->paramValues("VALUE").contains("URI") ? phoneText(text(p)) : text(p);
        if (number.isEmpty())
            continue;
        if (!tel) {
            report.count(sourceName(*p, "pager"), QString());
        } else if (contact.has(tel->field)) {
            // The list is sorted by preference, so the number already in the field is the
            // preferred one, or the earlier one among equals.
            problems.warning(
                p->line,
                QStringLiteral("another %1 number has no field; left out").arg(label(tel->field).toLower()));
        } else {
            contact.set(tel->field, number);
            report.count(sourceName(*p, tel->type), label(tel->field));
        }
    }
    for (const VCardProperty *p : byPreference(emails)) {
        const QString address = text(p);
        if (address.isEmpty())
            continue;
        if (contact.has(Field::Email)) {
            problems.warning(p->line, QStringLiteral("another e-mail address has no field; left out"));
        } else {
            contact.set(Field::Email, address);
            report.count(QStringLiteral("EMAIL"), label(Field::Email));
        }
    }
    bool haveAddress = false;
    for (const VCardProperty *p : byPreference(addresses)) {
        const QStringList parts = components(decodedValue(*p, problems));
        // An ADR of nothing but semicolons is passed over, so that it does not use up the single
        // address a contact can have.
        if (std::all_of(parts.begin(), parts.end(), [](const QString &s) { return s.trimmed().isEmpty(); }))
            continue;
        // A flag is used because no one field tells: an address may hold only a city and leave
        // Address 1 empty.
        if (haveAddress) {
            problems.warning(p->line, QStringLiteral("another address has no field; left out"));
            continue;
        }
        setAddress(contact, parts);
        haveAddress = true;
        report.count(QStringLiteral("ADR"),
                     label(Field::Address1) + QStringLiteral("..") + label(Field::Country));
    }
    for (const VCardProperty *p : byPreference(urls)) {
        const QString url = text(p);
        if (url.isEmpty())
            continue;
        if (contact.has(Field::WebPage)) {
            problems.warning(p->line, QStringLiteral("another web page has no field; left out"));
        } else {
            contact.set(Field::WebPage, url);
            report.count(QStringLiteral("URL"), label(Field::WebPage));
        }
    }
    QStringList noteTexts;
    // Notes need no order of preference, since all of them are kept, in file order with a blank
    // line between them.
    for (const VCardProperty *p : notes) {
        const QString note = unescaped(decodedValue(*p, problems));
        if (!note.trimmed().isEmpty())
            noteTexts << note.trimmed();
    }
    if (!noteTexts.isEmpty()) {
        contact.set(Field::Notes, noteTexts.join(QLatin1String("\n\n")));
        report.count(QStringLiteral("NOTE"), label(Field::Notes));
    }
    completeName(contact);
    // A card whose properties all lack a field, such as one with only a PHOTO, ends here.
    if (contact.isEmpty()) {
        problems.warning(card.line, QStringLiteral("a card with nothing cmhost keeps; left out"));
        return false;
    }
    return true;
}

} // namespace cmhost::exchange
