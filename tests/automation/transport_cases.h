// The cases every automation transport is held to, shared by the transports'
// tests: each runs them against an echo object of its own, served by another
// process (or another connection) and reached through its transport.
//
// The echo object's members:
//   Echo(v) -> v; a reference comes back as the value it refers to
//   ArgTypes(...) -> text with one letter per argument, in call order:
//                    typeLetter of the type the object received
//   Twice(ref 16-bit, ref text, ref 16-bit array, ref text array): doubles
//                    the number, appends "!" to the text, 7 to the numbers
//                    and "z" to the texts
//   Fail(32-bit number, text) fails with that number and description
//   Child() -> a new echo object; Store(v), Load() -> v; IsMe(object) -> Boolean
//   Live() -> 32-bit integer: echo objects alive in the serving process
//   by dispatch ID n (an ID no name uses, 1 to 999) -> 32-bit integer n * 10
//
// Standard library only, so that suites without Qt use it too.
#pragma once

#include "automation/error.h"
#include "automation/variant.h"

#include <cstdint>
#include <string>
#include <vector>

namespace automation::cases {

// The letter ArgTypes reports for a type.
inline char16_t typeLetter(VarType type)
{
    return char16_t(u'A' + int(type));
}

struct ValueCase {
    const char *name;
    Variant value;
};

// Values that Echo gives back with their type and value, and that the object
// receives with their type.
inline std::vector<ValueCase> valueCases()
{
    return {
        {"empty", Variant()},
        {"16-bit smallest", Variant::int16(-32768)},
        {"16-bit largest", Variant::int16(32767)},
        {"32-bit", Variant::int32(-2147483647 - 1)},
        {"32-bit that fits 16 bits", Variant::int32(5)},
        {"true", Variant::boolean(true)},
        {"false", Variant::boolean(false)},
        {"empty text", Variant::text(u"")},
        {"text with line breaks and non-Latin", Variant::text(u"Zoë\r\n\t🙂 «x»")},
        {"text with a NUL inside", Variant::text(std::u16string(u"a\0b", 3))},
        {"date and time", Variant::date(Date{45123.75})},
        {"date before 1900", Variant::date(Date{-700.5})},
    };
}

struct FailureCase {
    const char *name;
    std::int32_t number;
    std::u16string description;
};

// Fail(number, description) reaches the caller as this number and description.
inline std::vector<FailureCase> failureCases()
{
    return {
        {"host failure", hresult(0x80040999u), u"Nope: «quoted»"},
        {"file not found", err::FileNotFound, u"File not found"},
        {"no description", 5, u""},
    };
}

struct ReferenceCase {
    const char *name;
    std::int16_t number;
    std::u16string text;
    std::vector<std::int16_t> numbers;
    std::vector<std::u16string> texts;
};

// Twice's arguments; afterwards the caller's variables hold the number
// doubled, the text with "!", the numbers with 7 and the texts with "z".
inline std::vector<ReferenceCase> referenceCases()
{
    return {
        {"short", 21, u"hey", {1, 2}, {u"a"}},
        {"empty text and arrays", -4, u"", {}, {}},
        {"the history record's five fields",
         0,
         u"x",
         {25, 26, 27, 29, 6},
         {u"1", u"Called «Zoë»", u"20240131 0930", u"", u"USR-1"}},
        {"texts with NULs and non-BMP",
         16383,
         std::u16string(u"a\0b", 3),
         {-1},
         {std::u16string(u"\0", 1), u"🙂"}},
    };
}

} // namespace automation::cases
