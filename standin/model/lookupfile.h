// Saved lookups: a file of contact IDs.
#pragma once

#include <QString>

#include <vector>

namespace cmhost {

// The lookup file written by SaveCurrentLookup and read by LoadLookUpQuery.
void writeLookupFile(const QString &path, const QString &databasePath, const std::vector<QString> &ids);
std::vector<QString> readLookupFile(const QString &path);

} // namespace cmhost
