/*
 * Names the contact fields from one table, which the lookups by field, by key or label, and the
 * list of keys all read. Its rows must stand in the order of the Field enum.
 */
#include "exchange/fields.h"

#include <QStringList>

namespace cmhost::exchange {

const std::array<FieldInfo, fieldCount> &fields()
{
    static const std::array<FieldInfo, fieldCount> all{{
        {Field::Name, "name", "Name"},
        {Field::FirstName, "first-name", "First name"},
        {Field::LastName, "last-name", "Last name"},
        {Field::Company, "company", "Company"},
        {Field::Title, "title", "Title"},
        {Field::Address1, "address1", "Address 1"},
        {Field::Address2, "address2", "Address 2"},
        {Field::Address3, "address3", "Address 3"},
        {Field::City, "city", "City"},
        {Field::State, "state", "State"},
        {Field::PostalCode, "postal-code", "Postal code"},
        {Field::Country, "country", "Country"},
        {Field::Phone, "phone", "Phone"},
        {Field::MobilePhone, "mobile", "Mobile phone"},
        {Field::HomePhone, "home-phone", "Home phone"},
        {Field::Fax, "fax", "Fax"},
        {Field::Email, "email", "E-mail"},
        {Field::WebPage, "web-page", "Web page"},
        {Field::Notes, "notes", "Notes"},
    }};
    return all;
}

const FieldInfo &info(Field field)
{
    // The enum value is the row number: Field::Company is 3 and finds the fourth row. A row out of
    // place would give another field's key and label, and a missing one would still compile,
    // leaving zeroed rows at the end.
    return fields()[std::size_t(field)];
}

QString label(Field field)
{
    return QString::fromLatin1(info(field).label);
}

std::optional<Field> fieldNamed(QStringView name)
{
    // Only outer spaces and case are forgiven: " FIRST-NAME " and "first name" match, "firstname"
    // doesn't.
    const QStringView wanted = name.trimmed();
    for (const FieldInfo &f : fields()) {
        if (wanted.compare(QLatin1StringView(f.key), Qt::CaseInsensitive) == 0 ||
            wanted.compare(QLatin1StringView(f.label), Qt::CaseInsensitive) == 0)
            return f.field;
    }
    return std::nullopt;
}

QString fieldKeys()
{
    QStringList keys;
    for (const FieldInfo &f : fields())
        keys << QString::fromLatin1(f.key);
    return keys.join(QLatin1String(", "));
}

} // namespace cmhost::exchange
