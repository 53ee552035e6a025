// The fields of a contact that files of other programs bring in and that an
// export writes out: names, company, title, address, phones, e-mail, web page
// and notes. The store numbers them; here they are named.
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace cmhost::exchange {

enum class Field {
    Name, // the contact's whole name, as the list shows it
    FirstName,
    LastName,
    Company,
    Title,
    Address1,
    Address2,
    Address3,
    City,
    State,
    PostalCode,
    Country,
    Phone,
    MobilePhone,
    HomePhone,
    Fax,
    Email,
    WebPage,
    Notes,
};
constexpr int fieldCount = int(Field::Notes) + 1;

struct FieldInfo {
    Field field;
    const char *key;   // as `--map COLUMN=FIELD` names it: "first-name"
    const char *label; // as the window and an export's header name it: "First name"
};

// Every field, in the order of the edit dialog and of an export's columns.
const std::array<FieldInfo, fieldCount> &fields();
const FieldInfo &info(Field field);
QString label(Field field);

// A field by its key or its label, in any case ("email", "E-mail").
std::optional<Field> fieldNamed(QStringView name);
// The keys, for a message that lists them.
QString fieldKeys();

} // namespace cmhost::exchange
