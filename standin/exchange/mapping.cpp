/*
 * Tallies values per pair of source and target, with rows_ keeping the order and index_ the
 * positions.
 */
#include "exchange/mapping.h"

namespace cmhost::exchange {

MappingRow &MappingReport::row(const QString &source, const QString &target)
{
    // The null character keeps the pair "a", "bc" apart from "ab", "c".
    const QString key = source + QChar(0) + target;
    auto found = index_.constFind(key);
    if (found == index_.constEnd()) {
        found = index_.insert(key, rows_.size());
        rows_.push_back(MappingRow{source, target, 0});
    }
    return rows_[*found];
}

void MappingReport::declare(const QString &source, const QString &target)
{
    row(source, target);
}

void MappingReport::count(const QString &source, const QString &target)
{
    ++row(source, target).count;
}

} // namespace cmhost::exchange
