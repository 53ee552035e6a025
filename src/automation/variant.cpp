/*
 * Holds one typed value for an automation call and converts it on request. The static makers fill
 * v_, and type() reads the kind back from it. The as... readers demand the exact kind, or a
 * reference to it where one exists, and raise DispTypeMismatch otherwise. The to... conversions
 * choose a reader by type(), accept several kinds, and raise TypeMismatch or Overflow, so callers
 * can tell a wrong argument kind from a value that does not convert.
 */
#include "automation/variant.h"

#include "automation/dispatch.h"
#include "automation/error.h"
#include "automation/text.h"

#include <charconv>
#include <limits>

namespace automation {

const char *typeName(VarType type)
{
    switch (type) {
    case VarType::Empty: return "Empty";
    case VarType::Int16: return "Int16";
    case VarType::Int32: return "Int32";
    case VarType::Bool: return "Bool";
    case VarType::Text: return "Text";
    case VarType::Date: return "Date";
    case VarType::Int16Ref: return "Int16Ref";
    case VarType::TextRef: return "TextRef";
    case VarType::Int16ArrayRef: return "Int16ArrayRef";
    case VarType::TextArrayRef: return "TextArrayRef";
    case VarType::Object: return "Object";
    }
    return "?";
}

Variant Variant::int16(std::int16_t value)
{
    Variant v;
    v.v_ = value;
    return v;
}
Variant Variant::int32(std::int32_t value)
{
    Variant v;
    v.v_ = value;
    return v;
}
Variant Variant::boolean(bool value)
{
    Variant v;
    // Wrapped in BoolValue so that a truth value stays a different kind from an Int16, though both
    // hold 16 bits.
    v.v_ = BoolValue{value ? True16 : False16};
    return v;
}
Variant Variant::text(std::u16string value)
{
    Variant v;
    v.v_ = std::move(value);
    return v;
}
Variant Variant::date(Date value)
{
    Variant v;
    v.v_ = value;
    return v;
}
// A null pointer leaves the Variant Empty, so "Nothing" has a single form; asObject turns Empty
// back into a null pointer.
Variant Variant::object(std::shared_ptr<Dispatch> value)
{
    Variant v;
    if (value)
        v.v_ = std::move(value);
    return v;
}
// Stores only the address: the target must outlive this Variant and its copies, and reads see the
// target's value at that moment.
Variant Variant::int16Ref(std::int16_t &target)
{
    Variant v;
    v.v_ = Int16Ptr{&target};
    return v;
}
Variant Variant::textRef(std::u16string &target)
{
    Variant v;
    v.v_ = TextPtr{&target};
    return v;
}
Variant Variant::int16ArrayRef(std::vector<std::int16_t> &target)
{
    Variant v;
    v.v_ = Int16ArrayPtr{&target};
    return v;
}
Variant Variant::textArrayRef(std::vector<std::u16string> &target)
{
    Variant v;
    v.v_ = TextArrayPtr{&target};
    return v;
}

// The enumerators of VarType must stand in the same order as the alternatives of v_; reordering
// one list alone would mislabel values.
VarType Variant::type() const
{
    return static_cast<VarType>(v_.index());
}

std::int16_t Variant::asInt16() const
{
    if (auto p = std::get_if<std::int16_t>(&v_))
        return *p;
    if (auto p = std::get_if<Int16Ptr>(&v_))
        return *p->p;
    raise(err::DispTypeMismatch);
}

std::int32_t Variant::asInt32() const
{
    if (auto p = std::get_if<std::int32_t>(&v_))
        return *p;
    raise(err::DispTypeMismatch);
}

std::int16_t Variant::asBool() const
{
    if (auto p = std::get_if<BoolValue>(&v_))
        return p->value;
    raise(err::DispTypeMismatch);
}

// The result refers either into this Variant or to the referenced string, so it is valid only
// while that one lives.
const std::u16string &Variant::asText() const
{
    if (auto p = std::get_if<std::u16string>(&v_))
        return *p;
    if (auto p = std::get_if<TextPtr>(&v_))
        return *p->p;
    raise(err::DispTypeMismatch);
}

Date Variant::asDate() const
{
    if (auto p = std::get_if<Date>(&v_))
        return *p;
    raise(err::DispTypeMismatch);
}

std::shared_ptr<Dispatch> Variant::asObject() const
{
    if (std::holds_alternative<std::monostate>(v_))
        return nullptr;
    if (auto p = std::get_if<std::shared_ptr<Dispatch>>(&v_))
        return *p;
    raise(err::DispTypeMismatch);
}

std::vector<std::int16_t> &Variant::int16Array() const
{
    if (auto p = std::get_if<Int16ArrayPtr>(&v_))
        return *p->p;
    raise(err::DispTypeMismatch);
}

std::vector<std::u16string> &Variant::textArray() const
{
    if (auto p = std::get_if<TextArrayPtr>(&v_))
        return *p->p;
    raise(err::DispTypeMismatch);
}

// Const because the caller's variable changes, not the Variant. A plain Int16 is refused, as it
// has no target to write to.
void Variant::assignRef(std::int16_t value) const
{
    if (auto p = std::get_if<Int16Ptr>(&v_)) {
        *p->p = value;
        return;
    }
    raise(err::DispTypeMismatch);
}

void Variant::assignRef(std::u16string value) const
{
    if (auto p = std::get_if<TextPtr>(&v_)) {
        *p->p = std::move(value);
        return;
    }
    raise(err::DispTypeMismatch);
}

namespace {
// Reads a whole decimal number, with spaces allowed around it: " +12 " is trimmed to "+12", loses
// its plus sign and gives 12. Tabs are not trimmed, so they fail as a mismatch.
std::int32_t textToInt32(const std::u16string &text)
{
    std::string ascii;
    std::size_t b = 0, e = text.size();
    while (b < e && text[b] == u' ')
        ++b;
    while (e > b && text[e - 1] == u' ')
        --e;
    for (std::size_t i = b; i < e; ++i) {
        // Checked before the narrowing to char, which could otherwise turn another script's
        // character into a digit.
        if (text[i] > 0x7F)
            raise(err::TypeMismatch);
        ascii += static_cast<char>(text[i]);
    }
    // from_chars accepts a minus sign but no plus sign.
    if (!ascii.empty() && ascii[0] == '+')
        ascii.erase(0, 1);
    long long value = 0;
    auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // Tested before the range, so malformed text is a mismatch however long its digits are. "12.5"
    // stops at the point and fails here, as does empty text.
    if (ascii.empty() || ec == std::errc::invalid_argument || ptr != ascii.data() + ascii.size())
        raise(err::TypeMismatch);
    // "3000000000" fits long long but not 32 bits, and twenty nines do not fit long long either;
    // both overflow.
    if (ec == std::errc::result_out_of_range || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        raise(err::Overflow);
    return static_cast<std::int32_t>(value);
}
} // namespace

std::int32_t Variant::toInt32() const
{
    switch (type()) {
    case VarType::Int16:
    case VarType::Int16Ref: return asInt16();
    case VarType::Int32: return asInt32();
    // Gives the stored 16-bit value, True16 or False16, when made by boolean().
    case VarType::Bool: return asBool();
    case VarType::Empty: return 0;
    case VarType::Text:
    case VarType::TextRef: return textToInt32(asText());
    default: raise(err::TypeMismatch);
    }
}

bool Variant::toTruth() const
{
    switch (type()) {
    case VarType::Bool: return asBool() != 0;
    case VarType::Empty: return false;
    // Text counts by its number: "0" is false, "2" is true, and the word "True" raises a type
    // mismatch.
    default: return toInt32() != 0;
    }
}

std::int16_t Variant::toInt16() const
{
    const std::int32_t n = toInt32();
    // Text "40000" passes toInt32 but exceeds 32767, so it overflows here instead of wrapping.
    if (n < std::numeric_limits<std::int16_t>::min() || n > std::numeric_limits<std::int16_t>::max())
        raise(err::Overflow);
    return static_cast<std::int16_t>(n);
}

std::u16string Variant::toText() const
{
    switch (type()) {
    case VarType::Empty: return {};
    case VarType::Text:
    case VarType::TextRef: return asText();
    case VarType::Int16:
    case VarType::Int16Ref:
    case VarType::Int32: {
        const std::string digits = std::to_string(toInt32());
        // The digits and minus sign are ASCII, so widening each char gives correct UTF-16.
        return std::u16string(digits.begin(), digits.end());
    }
    case VarType::Bool: return asBool() ? u"True" : u"False";
    default: raise(err::TypeMismatch);
    }
}

// Kinds must match before values are compared: Int16 1 differs from Int32 1. Objects are equal
// only when they are the same object.
bool operator==(const Variant &a, const Variant &b)
{
    return a.v_ == b.v_;
}

// The kind comes first, then the value, read through references: a two-element text array shows as
// TextArrayRef ["a","b"], and an Empty value as its name alone.
std::string Variant::debugString() const
{
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on chains of operator+.
    std::string out = typeName(type());
    auto quoted = [&out](std::u16string_view text) {
        out.push_back('"');
        out.append(toUtf8(text));
        out.push_back('"');
    };
    switch (type()) {
    case VarType::Empty: break;
    case VarType::Int16:
    case VarType::Int16Ref: out.append(" ").append(std::to_string(asInt16())); break;
    case VarType::Int32: out.append(" ").append(std::to_string(asInt32())); break;
    case VarType::Bool: out.append(" ").append(std::to_string(asBool())); break;
    case VarType::Text:
    case VarType::TextRef:
        out.push_back(' ');
        quoted(asText());
        break;
    // std::to_string writes six decimals, so a day value of 2.5 shows as 2.500000.
    case VarType::Date: out.append(" ").append(std::to_string(asDate().value)); break;
    case VarType::Int16ArrayRef: {
        out.append(" [");
        const auto &a = int16Array();
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (i)
                out.push_back(',');
            out.append(std::to_string(a[i]));
        }
        out.push_back(']');
        break;
    }
    case VarType::TextArrayRef: {
        out.append(" [");
        const auto &a = textArray();
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (i)
                out.push_back(',');
            quoted(a[i]);
        }
        out.push_back(']');
        break;
    }
    case VarType::Object: out.append(asObject() ? " <object>" : " <nothing>"); break;
    }
    return out;
}

} // namespace automation
