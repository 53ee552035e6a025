// Typed automation values, as late-bound calls pass them.
//
// Core of the automation layer: standard library only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace automation {

class Dispatch;

enum class VarType {
    Empty,
    Int16,         // 16-bit signed integer
    Int32,         // 32-bit signed integer
    Bool,          // 16-bit boolean: True = -1, False = 0
    Text,          // 16-bit Unicode text
    Date,          // days since 30 December 1899, the time as the day's fraction
    Int16Ref,      // reference to the caller's 16-bit integer
    TextRef,       // reference to the caller's text
    Int16ArrayRef, // array of 16-bit integers, passed by reference
    TextArrayRef,  // array of texts, passed by reference
    Object,        // counted reference to an automation object
};

const char *typeName(VarType type);

// An automation date: days since 30 December 1899; the time is the day's fraction.
struct Date {
    double value = 0.0;
    friend bool operator==(Date a, Date b) { return a.value == b.value; }
};

constexpr std::int16_t True16 = -1;
constexpr std::int16_t False16 = 0;

class Variant {
public:
    Variant() = default;

    static Variant int16(std::int16_t value);
    static Variant int32(std::int32_t value);
    static Variant boolean(bool value);
    static Variant text(std::u16string value);
    static Variant date(Date value);
    static Variant object(std::shared_ptr<Dispatch> value);
    // References point at the caller's variables, which must outlive the call.
    static Variant int16Ref(std::int16_t &target);
    static Variant textRef(std::u16string &target);
    static Variant int16ArrayRef(std::vector<std::int16_t> &target);
    static Variant textArrayRef(std::vector<std::u16string> &target);

    VarType type() const;
    bool isEmpty() const { return type() == VarType::Empty; }

    // Strict accessors. A reference reads as the value it refers to. Any other
    // type raises a type mismatch.
    std::int16_t asInt16() const;
    std::int32_t asInt32() const;
    std::int16_t asBool() const; // -1 or 0
    const std::u16string &asText() const;
    Date asDate() const;
    std::shared_ptr<Dispatch> asObject() const; // Empty reads as no object
    std::vector<std::int16_t> &int16Array() const;
    std::vector<std::u16string> &textArray() const;

    // Writes through a reference (Int16Ref, TextRef); raises a type mismatch otherwise.
    void assignRef(std::int16_t value) const;
    void assignRef(std::u16string value) const;

    // Coercions as the program's conversions make them: a 32-bit integer from
    // any integer, boolean or decimal text (raises a type mismatch or an overflow);
    // a truth value from any integer or boolean.
    std::int32_t toInt32() const;
    bool toTruth() const;
    // A value assigned to a 16-bit integer variable: as toInt32, with an
    // overflow outside -32768..32767.
    std::int16_t toInt16() const;
    // A value assigned to a text variable: a text as it is, Empty as the empty
    // text, an integer in decimal, a boolean as "True" or "False"; anything
    // else is a type mismatch.
    std::u16string toText() const;

    // Equality of type and value (references compare by target).
    friend bool operator==(const Variant &a, const Variant &b);

    // For logs and messages: "Int16 150", "Text \"CV\"", ...
    std::string debugString() const;

private:
    struct BoolValue {
        std::int16_t value;
        friend bool operator==(BoolValue a, BoolValue b) { return a.value == b.value; }
    };
    struct Int16Ptr {
        std::int16_t *p;
        friend bool operator==(Int16Ptr a, Int16Ptr b) { return a.p == b.p; }
    };
    struct TextPtr {
        std::u16string *p;
        friend bool operator==(TextPtr a, TextPtr b) { return a.p == b.p; }
    };
    struct Int16ArrayPtr {
        std::vector<std::int16_t> *p;
        friend bool operator==(Int16ArrayPtr a, Int16ArrayPtr b) { return a.p == b.p; }
    };
    struct TextArrayPtr {
        std::vector<std::u16string> *p;
        friend bool operator==(TextArrayPtr a, TextArrayPtr b) { return a.p == b.p; }
    };
    using Storage = std::variant<std::monostate, std::int16_t, std::int32_t, BoolValue,
                                 std::u16string, Date, Int16Ptr, TextPtr, Int16ArrayPtr,
                                 TextArrayPtr, std::shared_ptr<Dispatch>>;
    Storage v_;
};

// Short factories for call sites: obj.call(u"Command", I2(150)).
inline Variant I2(std::int16_t v) { return Variant::int16(v); }
inline Variant I4(std::int32_t v) { return Variant::int32(v); }
inline Variant Bool(bool v) { return Variant::boolean(v); }
inline Variant Text(std::u16string v) { return Variant::text(std::move(v)); }
inline Variant DateV(Date v) { return Variant::date(v); }
inline Variant Ref(std::int16_t &v) { return Variant::int16Ref(v); }
inline Variant Ref(std::u16string &v) { return Variant::textRef(v); }
inline Variant Ref(std::vector<std::int16_t> &v) { return Variant::int16ArrayRef(v); }
inline Variant Ref(std::vector<std::u16string> &v) { return Variant::textArrayRef(v); }

} // namespace automation
