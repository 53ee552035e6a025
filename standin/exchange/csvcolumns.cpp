/*
 * Maps the columns of a CSV file onto a contact's fields. The constructor finds a target for a
 * column by its name, lets choices made by hand replace it, drops weak targets where a surer
 * column exists, and fixes the order in which columns are taken. fill() walks a row in that order:
 * the first text to reach a plain field or phone keeps it, while address parts are collected by
 * group and one group is written at the end. The report and the warnings get their wording from
 * the same targets.
 */
#include "exchange/csvcolumns.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace cmhost::exchange {

namespace {

using Target = CsvColumns::Target;
using Kind = Target::Kind;
using Part = CsvColumns::Part;

// Addresses of a row by where they are: a spreadsheet's plain one, the
// work address, the home address, another one, and a webmail's numbered ones.
enum AddressGroup { Plain = 0, Work = 1, Home = 2, Other = 3, Numbered = 10 };

// Empty for the plain group, which has no name of its own. Numbered groups get their number back:
// group 12 is "address 2".
QString groupName(int group)
{
    switch (group) {
    case Plain:
        return {};
    case Work:
        return QStringLiteral("work address");
    case Home:
        return QStringLiteral("home address");
    case Other:
        return QStringLiteral("other address");
    default:
        return QStringLiteral("address %1").arg(group - Numbered);
    }
}

// A column name without case, spaces or punctuation: "E-mail 1 - Value" is "email1value".
QString normalized(const QString &name)
{
    // Digits stay in the key, since they tell "Phone 1 - Value" from "Phone 2 - Value". A name of
    // punctuation alone gives an empty key, which matches no known name.
    QString key;
    for (const QChar c : name) {
        if (c.isLetterOrNumber())
            key += c.toLower();
    }
    return key;
}

// A weak target holds until the constructor finds another column that maps to the same field
// without being weak.
Target field(Field f, bool weak = false)
{
    Target t;
    t.kind = Kind::Field;
    t.field = f;
    t.weak = weak;
    return t;
}

Target address(int group, Part part)
{
    Target t;
    t.kind = Kind::Address;
    t.group = group;
    t.part = part;
    return t;
}

// The column names that map by themselves, normalized.
const QHash<QString, Target> &knownNames()
{
    // Built once, at the first call. The keys must be written as normalized() makes them, in lower
    // case without spaces or punctuation, or no column will ever match.
    static const QHash<QString, Target> names = [] {
        QHash<QString, Target> n;
        auto add = [&](std::initializer_list<const char *> keys, const Target &t) {
            for (const char *k : keys)
                n.insert(QString::fromLatin1(k), t);
        };
        add({"name", "fullname", "displayname", "contactname", "contact"}, field(Field::Name));
        add({"firstname", "givenname", "forename", "first"}, field(Field::FirstName));
        add({"lastname", "familyname", "surname", "last"}, field(Field::LastName));
        add({"company", "companyname", "organization", "organisation", "org"}, field(Field::Company));
        add({"jobtitle", "position"}, field(Field::Title));
        add({"title"},
            field(Field::Title, true)); // a desktop client's "Title" is "Mr." beside its "Job Title"
        // Several of these names can stand in one file, though they share a single field. fill()
        // then keeps the first text in its column order and warns about the others.
        add({"phone", "telephone", "tel", "phonenumber", "workphone", "businessphone", "businessphone2",
             "officephone", "primaryphone", "companymainphone", "mainphone"},
            field(Field::Phone));
        add({"mobile", "mobilephone", "mobilenumber", "cell", "cellphone", "cellular", "cellularphone"},
            field(Field::MobilePhone));
        add({"homephone", "homephone2", "hometelephone", "privatephone"}, field(Field::HomePhone));
        add({"fax", "faxnumber", "businessfax", "workfax", "homefax", "otherfax"}, field(Field::Fax));
        add({"email", "emailaddress", "mail", "primaryemail", "secondaryemail", "email2", "email3",
             "email2address", "email3address"},
            field(Field::Email));
        add({"web", "website", "webpage", "webpage1", "webpage2", "url", "homepage", "webaddress"},
            field(Field::WebPage));
        add({"notes", "note", "comments", "comment", "remarks"}, field(Field::Notes));

        add({"address", "street", "address1", "addressline1", "street1"}, address(Plain, Part::Street));
        add({"address2", "addressline2", "street2"}, address(Plain, Part::Street2));
        add({"address3", "addressline3", "street3"}, address(Plain, Part::Street3));
        add({"pobox"}, address(Plain, Part::PoBox));
        add({"city", "town", "locality"}, address(Plain, Part::City));
        add({"state", "province", "region", "stateprovince", "county"}, address(Plain, Part::Region));
        add({"zip", "zipcode", "postcode", "postalcode"}, address(Plain, Part::PostalCode));
        add({"country", "countryregion"}, address(Plain, Part::Country));

        // The two lists are combined, so that "Business Postal Code", as "businesspostalcode",
        // becomes the postal code of the work group. A new prefix brings the whole set of parts
        // with it.
        const std::pair<const char *, int> prefixes[] = {
            {"work", Work}, {"business", Work}, {"home", Home}, {"other", Other}};
        const std::pair<const char *, Part> suffixes[] = {
            {"address", Part::Street},      {"street", Part::Street},
            {"address2", Part::Street2},    {"street2", Part::Street2},
            {"address3", Part::Street3},    {"street3", Part::Street3},
            {"pobox", Part::PoBox},         {"addresspobox", Part::PoBox},
            {"city", Part::City},           {"state", Part::Region},
            {"region", Part::Region},       {"province", Part::Region},
            {"zip", Part::PostalCode},      {"zipcode", Part::PostalCode},
            {"postcode", Part::PostalCode}, {"postalcode", Part::PostalCode},
            {"country", Part::Country},     {"countryregion", Part::Country}};
        for (const auto &[prefix, group] : prefixes) {
            for (const auto &[suffix, part] : suffixes)
                n.insert(QLatin1String(prefix) + QLatin1String(suffix), address(group, part));
        }
        return n;
    }();
    return names;
}

// A webmail's numbered columns: "Phone 2 - Value", "Address 1 - City", ...
std::optional<Target> numberedName(const QString &key, const QStringList &keys)
{
    // Splits a key into kind, number and ending: "address1postalcode" gives address, 1 and
    // postalcode. Letters must follow the digits, so a bare "phone2" does not match.
    static const QRegularExpression pattern(
        QStringLiteral("^(email|phone|address|organization|website)(\\d+)([a-z]+)$"));
    const auto m = pattern.match(key);
    if (!m.hasMatch())
        return std::nullopt;
    const QString kind = m.captured(1), number = m.captured(2), what = m.captured(3);
    Target t;
    if (kind == QLatin1String("email") && what == QLatin1String("value")) {
        t = field(Field::Email);
        t.several = true;
    } else if (kind == QLatin1String("website") && what == QLatin1String("value")) {
        t = field(Field::WebPage);
        t.several = true;
    } else if (kind == QLatin1String("organization") && what == QLatin1String("name")) {
        t = field(Field::Company);
    } else if (kind == QLatin1String("organization") && what == QLatin1String("title")) {
        t = field(Field::Title);
    } else if (kind == QLatin1String("phone") && what == QLatin1String("value")) {
        t.kind = Kind::Phone;
        // Pairs the value with the type column of the same number, wherever it stands in the
        // header: "phone2value" looks for "phone2type". Without one the index is -1, which later
        // reads as an empty type.
        t.typeColumn = int(keys.indexOf(QStringLiteral("phone") + number + QStringLiteral("type")));
        t.several = true;
    } else if (kind == QLatin1String("phone") && what == QLatin1String("type")) {
        // The type column sets no field by itself; the value column reads it through typeColumn.
        t.kind = Kind::TypeOf;
    } else if (kind == QLatin1String("address")) {
        static const QHash<QString, Part> parts{
            {QStringLiteral("street"), Part::Street},  {QStringLiteral("extendedaddress"), Part::Extended},
            {QStringLiteral("pobox"), Part::PoBox},    {QStringLiteral("city"), Part::City},
            {QStringLiteral("region"), Part::Region},  {QStringLiteral("postalcode"), Part::PostalCode},
            {QStringLiteral("country"), Part::Country}};
        const auto part = parts.constFind(what);
        if (part == parts.constEnd())
            return Target{}; // the type, and the same address formatted
        // The offset keeps numbered addresses clear of groups 0 to 3: address 1 becomes group 11.
        // As fill() prefers the lowest group, address 1 also goes before address 2.
        t = address(Numbered + number.toInt(), *part);
    }
    return t;
}

// Which phone field a webmail's phone type names ("Mobile", "* Work", "Home Fax").
std::optional<Field> phoneOfType(const QString &type)
{
    // The order of the tests decides: "Home Fax" has to meet fax before home. A pager has no field
    // to go to, and whatever matches nothing, "Work" or an empty type included, is the main phone.
    const QString t = type.toLower();
    if (t.contains(QLatin1String("fax")))
        return Field::Fax;
    if (t.contains(QLatin1String("mobile")) || t.contains(QLatin1String("cell")))
        return Field::MobilePhone;
    if (t.contains(QLatin1String("pager")))
        return std::nullopt;
    if (t.contains(QLatin1String("home")))
        return Field::HomePhone;
    return Field::Phone;
}

QString partLabel(Part part)
{
    // Street, extended address and PO box share one label because fill() lets them flow over the
    // three address lines, so no single line can be named beforehand.
    switch (part) {
    case Part::Street:
    case Part::Extended:
    case Part::PoBox:
        return label(Field::Address1) + QStringLiteral("..3");
    case Part::Street2:
        return label(Field::Address2);
    case Part::Street3:
        return label(Field::Address3);
    case Part::City:
        return label(Field::City);
    case Part::Region:
        return label(Field::State);
    case Part::PostalCode:
        return label(Field::PostalCode);
    case Part::Country:
        return label(Field::Country);
    }
    return {};
}

QString columnName(const QStringList &header, int column)
{
    // Counts from 1 for the reader: index 4 without a name is "column 5 (no name)".
    const QString name = header.value(column).trimmed();
    return name.isEmpty() ? QStringLiteral("column %1 (no name)").arg(column + 1) : name;
}

} // namespace

std::optional<ColumnChoice> parseColumnChoice(const QString &text, QString *error)
{
    // Cuts at the last equals sign, so a column name may contain one: "a=b=email" maps the column
    // "a=b". A text without the sign, or beginning with its only one, is refused. The caller must
    // pass a valid error pointer, as it is written without a check.
    const qsizetype equals = text.lastIndexOf(QLatin1Char('='));
    if (equals <= 0) {
        *error = QStringLiteral("\"%1\" is not COLUMN=FIELD").arg(text);
        return std::nullopt;
    }
    ColumnChoice choice{text.left(equals).trimmed(), std::nullopt};
    const QString fieldName = text.mid(equals + 1).trimmed();
    // "none" is a valid choice and leaves the field unset, which the constructor takes as an order
    // to leave the column unmapped.
    if (fieldName.compare(QLatin1String("none"), Qt::CaseInsensitive) != 0) {
        choice.field = fieldNamed(fieldName);
        if (!choice.field) {
            *error =
                QStringLiteral("\"%1\" is not a field; the fields: %2, or none").arg(fieldName, fieldKeys());
            return std::nullopt;
        }
    }
    return choice;
}

CsvColumns::CsvColumns(const QStringList &header, const std::vector<ColumnChoice> &choices,
                       Problems &problems)
    : header_(header)
{
    // The keys are complete before any target is looked up, because a phone column may have its
    // type column further to the right.
    QStringList keys;
    for (const QString &name : header)
        keys << normalized(name);
    std::vector<bool> chosen(header.size(), false);
    targets_.resize(header.size());
    for (int c = 0; c < int(header.size()); ++c) {
        // The fixed names go first. "email2address" is one of them but also fits the numbered
        // pattern, where that ending has no meaning and the column would be lost.
        const auto known = knownNames().constFind(keys[c]);
        if (known != knownNames().constEnd())
            targets_[c] = *known;
        else if (const auto numbered = numberedName(keys[c], keys))
            targets_[c] = *numbered;
    }
    // Names are compared without case, and the choice applies to each column of that name. If two
    // choices name the same column, the later one sets its target.
    for (const ColumnChoice &choice : choices) {
        bool found = false;
        for (int c = 0; c < int(header.size()); ++c) {
            if (header[c].trimmed().compare(choice.column, Qt::CaseInsensitive) != 0)
                continue;
            targets_[c] = choice.field ? field(*choice.field) : Target{};
            chosen[c] = found = true;
        }
        if (!found)
            problems.error(1, QStringLiteral("there is no column named \"%1\" to map").arg(choice.column));
    }
    // A weak name yields to a surer one for the same field.
    for (Target &t : targets_) {
        if (!t.weak)
            continue;
        // A weak target cannot count itself as the surer one. "Title" alone stays the job title;
        // beside "Job Title", or a column mapped to that field by hand, it is dropped.
        const bool surer = std::any_of(targets_.begin(), targets_.end(), [&](const Target &o) {
            return o.kind == Kind::Field && !o.weak && o.field == t.field;
        });
        if (surer)
            t = Target{};
    }
    // Columns chosen by hand first, then left to right.
    for (int c = 0; c < int(header.size()); ++c) {
        // The order settles who wins, since fill() keeps the first text for a field. Of four
        // columns with index 2 chosen, the order is 2, 0, 1, 3.
        if (chosen[c])
            order_.push_back(c);
    }
    for (int c = 0; c < int(header.size()); ++c) {
        if (!chosen[c])
            order_.push_back(c);
    }
}

QString CsvColumns::describe(int column) const
{
    const Target &t = targets_[column];
    switch (t.kind) {
    case Kind::None:
        return {};
    case Kind::Field:
        return label(t.field);
    case Kind::Phone:
        // One arg() call fills in the texts together, so a "%1" inside a column name from the file
        // is not taken for a placeholder.
        return QStringLiteral("%1, %2, %3 or %4, by %5")
            .arg(label(Field::Phone), label(Field::MobilePhone), label(Field::HomePhone), label(Field::Fax),
                 t.typeColumn >= 0 ? columnName(header_, t.typeColumn) : QStringLiteral("no type"));
    case Kind::Address:
        return t.group == Plain ? partLabel(t.part)
                                : QStringLiteral("%1 (%2)").arg(partLabel(t.part), groupName(t.group));
    case Kind::TypeOf:
        return QStringLiteral("the type of a phone number");
    }
    return {};
}

void CsvColumns::declare(MappingReport &report) const
{
    // Columns without a name are not announced here, though fill() still counts them under their
    // position if a row has text there.
    for (int c = 0; c < int(header_.size()); ++c) {
        if (!header_[c].trimmed().isEmpty())
            report.declare(columnName(header_, c), describe(c));
    }
}

void CsvColumns::fill(const QStringList &record, int line, Contact &contact, MappingReport &report,
                      Problems &problems) const
{
    // The parts of each address in the row, by group.
    std::map<int, std::map<Part, QString>> addresses;
    // Kept beside the parts so that a group left out can be reported by its columns.
    std::map<int, QStringList> addressColumns;
    auto leftOut = [&](int column, const QString &what) {
        problems.warning(line, QStringLiteral("another %1 (column \"%2\") has no field; left out")
                                   .arg(what, columnName(header_, column)));
    };
    for (int c : order_) {
        // value() gives an empty text past the end of a short row, so missing fields are skipped
        // like blank ones.
        const QString value = record.value(c).trimmed();
        if (value.isEmpty())
            continue;
        const Target &t = targets_[c];
        switch (t.kind) {
        case Kind::None:
            report.count(columnName(header_, c), QString());
            break;
        case Kind::TypeOf:
            report.count(columnName(header_, c), describe(c));
            break;
        case Kind::Field:
        case Kind::Phone: {
            // Numbered columns can pack several values into one: "one ::: two" is taken as two
            // texts. The first may fill the field; the second then finds it taken and ends in a
            // warning.
            const QStringList values = t.several ? value.split(QLatin1String(" ::: ")) : QStringList{value};
            for (const QString &v : values) {
                const QString text = v.trimmed();
                if (text.isEmpty())
                    continue;
                // The type is read from the same row, so one column can feed different fields from
                // row to row. A typeColumn of -1 reads as an empty type, which means the main
                // phone.
                const std::optional<Field> f =
                    t.kind == Kind::Field ? t.field : phoneOfType(record.value(t.typeColumn));
                if (!f) {
                    report.count(columnName(header_, c), QString());
                } else if (contact.has(*f)) {
                    leftOut(c, label(*f).toLower());
                } else {
                    contact.set(*f, text);
                    report.count(columnName(header_, c), t.kind == Kind::Field ? label(*f) : describe(c));
                }
            }
            break;
        }
        case Kind::Address: {
            QString &part = addresses[t.group][t.part];
            // Columns for the same part of the same group are joined by a line break, not dropped.
            // "Street" and "Address" both name the plain street, and the split in place() turns
            // them into two lines again.
            part = part.isEmpty() ? value : part + QLatin1Char('\n') + value;
            addressColumns[t.group] << columnName(header_, c);
            break;
        }
        }
    }
    // A contact has room for one address. The map goes by ascending group, so the first is the
    // plain one, then work, home, other and the numbered ones: a row with work and home addresses
    // keeps work. A group exists here only if one of its columns had text.
    bool first = true;
    for (const auto &entry : addresses) {
        const int group = entry.first;
        const std::map<Part, QString> &parts = entry.second;
        if (!first) {
            problems.warning(line, QStringLiteral("another address (%1) has no field; left out")
                                       .arg(groupName(group).isEmpty()
                                                ? addressColumns[group].join(QLatin1String(", "))
                                                : groupName(group)));
            for (const QString &column : addressColumns[group])
                report.count(column, QString());
            continue;
        }
        first = false;
        auto part = [&](Part p) {
            const auto found = parts.find(p);
            return found == parts.end() ? QString() : found->second;
        };
        // "Address 2" stays the second line even when the first is empty.
        QStringList lines;
        // Adds empty lines up to the wanted position, then the lines of the text. With nothing but
        // "Floor 3" as second line the result is an empty line and "Floor 3". If the street
        // already took two lines, the second line's text follows as the third.
        auto place = [&](qsizetype at, const QString &text) {
            if (text.isEmpty())
                return;
            while (lines.size() < at)
                lines << QString();
            lines << text.split(QLatin1Char('\n'));
        };
        place(0, part(Part::Street));
        place(1, part(Part::Street2));
        place(2, part(Part::Street3));
        // Passing the present size means no padding: the extended address and the PO box come
        // right after whatever lines there are.
        place(lines.size(), part(Part::Extended));
        place(lines.size(), part(Part::PoBox));
        // There are three address fields, so surplus lines are folded into the last: A, B, C, D, E
        // become A, B and "C, D, E". This also keeps the loop below inside street[].
        if (lines.size() > 3)
            lines = QStringList{lines[0], lines[1], lines.mid(2).join(QLatin1String(", "))};
        const Field street[] = {Field::Address1, Field::Address2, Field::Address3};
        for (int i = 0; i < lines.size(); ++i)
            contact.set(street[i], lines[i].trimmed());
        contact.set(Field::City, part(Part::City));
        contact.set(Field::State, part(Part::Region));
        contact.set(Field::PostalCode, part(Part::PostalCode));
        contact.set(Field::Country, part(Part::Country));
        // Counted only now, because until the groups were compared it was not known which columns
        // would be kept. The test for text leaves out columns that were blank in this row.
        for (int c = 0; c < int(header_.size()); ++c) {
            if (targets_[c].kind == Kind::Address && targets_[c].group == group &&
                !record.value(c).trimmed().isEmpty())
                report.count(columnName(header_, c), describe(c));
        }
    }
    // Comes last, when the first and last name are in place wherever their columns stand. A name
    // from the row itself is kept.
    completeName(contact);
}

} // namespace cmhost::exchange
