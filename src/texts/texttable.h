// The string table built into the executable, and text(k).
#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <optional>

namespace texts {

// The 132 entries of the table (ids 100-165 English, 200-265 French), read
// from the resource built into the executable.
class StringTable {
public:
    // The table as built into the executable.
    static const StringTable &builtIn();

    // Parses the table's file format (id, tab, text; '#' starts a comment line).
    static StringTable parse(const QByteArray &utf8);

    // The entry with this id, or nothing.
    std::optional<QString> find(int id) const;
    const std::map<int, QString> &entries() const { return entries_; }

private:
    std::map<int, QString> entries_;
};

// Where text(k) comes from: the string table at the base offset intResBase.
class TextSource {
public:
    virtual ~TextSource() = default;
    // text(k): the entry intResBase + k, the sum formed in 16-bit signed
    // arithmetic (a sum out of range raises an overflow; an id with no entry
    // raises "Resource with identifier not found").
    virtual QString text(std::int16_t k) const = 0;
};

// Looks up id base + k in the table, as text(k) does.
QString lookup(const StringTable &table, std::int16_t base, std::int16_t k);

// 16-bit signed addition: raises an overflow failure when the sum is out of range.
std::int16_t add16(std::int16_t a, std::int16_t b);

} // namespace texts
