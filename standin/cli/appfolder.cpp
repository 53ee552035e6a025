/*
 * Keeps in QSettings which folder each database was last served with, as a list with the newest
 * first. Lookup and storing both reduce the database text to one key first, so different spellings
 * of one place share an entry. Storing reads the whole list, changes it in memory and writes it
 * back.
 */
#include "cli/appfolder.h"

#include "store/location.h"
#include "store/store.h"

#include <QSettings>
#include <QStandardPaths>

#include <utility>
#include <vector>

namespace cmhost {

namespace {

// The databases served lately, newest first, with their folders.
using Served = std::vector<std::pair<QString, QString>>;
constexpr std::size_t remembered = 100;

// A database by the name its location shows (a file's full path, a
// connection's server and database), so that however it is written it is
// found again; "" for a text that names none.
QString keyOf(const QString &database)
{
    try {
        return Location::parse(database).display();
    } catch (const StoreError &) {
        return {};
    }
}

QSettings settings()
{
    // QSettings cannot be copied; this works because the object is built directly in the caller's
    // variable.
    return QSettings(QStringLiteral("cmhost"), QStringLiteral("cmhost"));
}

Served readServed(QSettings &s)
{
    Served served;
    const int n = s.beginReadArray(QStringLiteral("appFolders"));
    for (int i = 0; i < n; ++i) {
        s.setArrayIndex(i);
        const QString database = s.value(QStringLiteral("database")).toString();
        const QString folder = s.value(QStringLiteral("folder")).toString();
        // An entry lacking either half is dropped, so an empty answer from rememberedAppFolder
        // means that no folder is known.
        if (!database.isEmpty() && !folder.isEmpty())
            served.emplace_back(database, folder);
    }
    s.endArray();
    return served;
}

} // namespace

QString defaultAppFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Without a data location the answer stays empty, rather than becoming "/cmhost" at the root.
    return data.isEmpty() ? QString() : data + QStringLiteral("/cmhost");
}

QString rememberedAppFolder(const QString &database)
{
    const QString key = keyOf(database);
    if (key.isEmpty())
        return {};
    QSettings s = settings();
    for (const auto &[path, folder] : readServed(s))
        if (path == key)
            return folder;
    return {};
}

void rememberAppFolder(const QString &database, const QString &folder)
{
    const QString key = keyOf(database);
    if (key.isEmpty())
        return;
    QSettings s = settings();
    Served served = readServed(s);
    // The old entry goes before the new one is put in front, so a key stands once: from A, B, C,
    // serving B makes B, A, C.
    std::erase_if(served, [&](const auto &entry) { return entry.first == key; });
    served.insert(served.begin(), {key, folder});
    if (served.size() > remembered)
        served.resize(remembered);
    // The size is stored too, and readServed stops there even if a longer list left entries behind
    // it.
    s.beginWriteArray(QStringLiteral("appFolders"), int(served.size()));
    for (int i = 0; i < int(served.size()); ++i) {
        s.setArrayIndex(i);
        s.setValue(QStringLiteral("database"), served[std::size_t(i)].first);
        s.setValue(QStringLiteral("folder"), served[std::size_t(i)].second);
    }
    s.endArray();
    s.sync();
}

} // namespace cmhost
