/*
 * Judges a contact by which of its field texts are empty, and derives from the others the name to
 * show or to fill in.
 */
#include "exchange/contact.h"

#include <algorithm>

namespace cmhost::exchange {

bool Contact::isEmpty() const
{
    return std::all_of(values.begin(), values.end(), [](const QString &v) { return v.isEmpty(); });
}

// With one of the two names there is no stray space around it; with neither the result is empty,
// which lets displayName() move on to the company.
static QString firstAndLast(const Contact &c)
{
    if (c.has(Field::FirstName) && c.has(Field::LastName))
        return c.value(Field::FirstName) + QLatin1Char(' ') + c.value(Field::LastName);
    return c.has(Field::FirstName) ? c.value(Field::FirstName) : c.value(Field::LastName);
}

QString displayName(const Contact &contact)
{
    for (const QString &candidate :
         {contact.value(Field::Name), firstAndLast(contact), contact.value(Field::Company)}) {
        if (!candidate.isEmpty())
            return candidate;
    }
    return contact.value(Field::Email);
}

void completeName(Contact &contact)
{
    if (!contact.has(Field::Name))
        contact.set(Field::Name, firstAndLast(contact));
}

} // namespace cmhost::exchange
