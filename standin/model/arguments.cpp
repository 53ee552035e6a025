/*
 * Checks and converts the arguments of automation calls for the objects of the model. Each helper
 * either returns a plain value or raises, so callers need no error path of their own. Conversion
 * is strict: a number is not accepted as text, and only fieldArg() reads a number out of text.
 */
#include "model/arguments.h"

#include "model/dates.h"
#include "model/errors.h"

#include "store/fields.h"

#include "automation/error.h"
#include "automation/qt/convert.h"

namespace cmhost {

using namespace automation;

void expect(const std::vector<Variant> &args, std::size_t n)
{
    if (args.size() != n)
        raise(err::BadParamCount);
}

int intArg(const Variant &v)
{
    switch (v.type()) {
    case VarType::Int16:
    case VarType::Int16Ref:
        return v.asInt16();
    case VarType::Int32:
        return v.asInt32();
    default:
        raise(err::DispTypeMismatch);
    }
}

QString textArg(const Variant &v)
{
    if (v.type() != VarType::Text && v.type() != VarType::TextRef)
        raise(err::DispTypeMismatch);
    return qs(v.asText());
}

// A field ID: a number, or a text of digits.
int fieldArg(const Variant &v)
{
    if (v.type() == VarType::Text || v.type() == VarType::TextRef) {
        bool ok = false;
        // Surrounding spaces are dropped, so " 12 " gives 12, while "12a" or an empty text fails.
        // Whether such a field exists is left to the caller.
        const int id = textArg(v).trimmed().toInt(&ok);
        if (!ok)
            raise(hosterr::UnknownField, u"Unknown field ID \"" + v.asText() + u"\".");
        return id;
    }
    return intArg(v);
}

[[noreturn]] void unknownField(int id)
{
    raise(hosterr::UnknownField, us(QStringLiteral("Unknown field ID %1.").arg(id)));
}

// The stored text for a value put into a field.
QString valueForField(int id, const Variant &value)
{
    if (!field::isContactField(id))
        unknownField(id);
    if (id == field::UniqueId)
        raise(hosterr::BadValue, u"The unique ID of a contact cannot be changed.");
    if (field::isDateField(id)) {
        if (value.type() == VarType::Date)
            return dateToStored(value.asDate());
        // An empty text empties a date field. Other text is refused, even if it reads like a date,
        // so a date has to arrive as a Date value.
        if ((value.type() == VarType::Text || value.type() == VarType::TextRef) && value.asText().empty())
            return {};
        raise(err::DispTypeMismatch);
    }
    return textArg(value);
}

[[noreturn]] void unknownMember(std::u16string_view member)
{
    raise(err::UnknownName, u"Unknown member \"" + std::u16string(member) + u"\".");
}

} // namespace cmhost
