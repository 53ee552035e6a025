/*
 * Parses the tab-separated string resource into a map from id to text and answers lookups by base
 * plus offset. The built-in table is parsed on the first call of builtIn() and shared from then
 * on. A failed lookup raises an automation error, either for a sum outside 16 bits or for an id
 * without an entry.
 */
#include "texts/texttable.h"

#include "automation/error.h"

#include <QFile>

namespace texts {

namespace {
// The number and description a missing string-table entry raises.
constexpr std::int32_t ResourceNotFound = 326;
} // namespace

const StringTable &StringTable::builtIn()
{
    static const StringTable table = [] {
        QFile file(QStringLiteral(":/strings.tsv"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("the string table is missing from the executable's resources");
        return parse(file.readAll());
    }();
    return table;
}

StringTable StringTable::parse(const QByteArray &utf8)
{
    StringTable table;
    const auto lines = QString::fromUtf8(utf8).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Only the first tab separates, so later tabs stay in the text. Lines without a tab or
        // with a non-numeric id are skipped, and a repeated id keeps its last text.
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab < 0)
            continue;
        bool ok = false;
        const int id = line.left(tab).toInt(&ok);
        if (ok)
            table.entries_[id] = line.mid(tab + 1);
    }
    return table;
}

std::optional<QString> StringTable::find(int id) const
{
    auto it = entries_.find(id);
    if (it == entries_.end())
        return std::nullopt;
    return it->second;
}

std::int16_t add16(std::int16_t a, std::int16_t b)
{
    // Added as int so the range can be tested before narrowing: 32767 + 1 gives 32768 and raises
    // instead of wrapping to -32768.
    const int sum = int(a) + int(b);
    if (sum < INT16_MIN || sum > INT16_MAX)
        automation::raise(automation::err::Overflow);
    return static_cast<std::int16_t>(sum);
}

QString lookup(const StringTable &table, std::int16_t base, std::int16_t k)
{
    const std::int16_t id = add16(base, k);
    auto text = table.find(id);
    if (!text)
        automation::raise(ResourceNotFound, u"Resource with identifier '" +
                                                QString::number(id).toStdU16String() + u"' not found");
    return *text;
}

} // namespace texts
