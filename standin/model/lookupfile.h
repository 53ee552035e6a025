// Saved lookups: a file of contact IDs.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace cmhost {

// The lookup file written by SaveCurrentLookup and read by LoadLookUpQuery.
void writeLookupFile(const QString &path, const QString &databasePath, const std::vector<QString> &ids);
std::vector<QString> readLookupFile(const QString &path);
// The contact IDs a lookup file's bytes hold; `path` names it in the error
// raised when the bytes are not a saved lookup.
std::vector<QString> parseLookupFile(const QByteArray &bytes, const QString &path);

} // namespace cmhost
