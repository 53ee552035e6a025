/*
 * Saves a list of contact IDs as UTF-8 text and reads it back: a marker line, a line with the
 * database path, then one ID per line. Reading a file ends in the same parser that takes bare
 * bytes, so the format is checked in one place. Failures are raised as automation errors, with the
 * path in their text.
 */
#include "model/lookupfile.h"

#include "model/errors.h"

#include "automation/qt/convert.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace cmhost {

using namespace automation;

namespace {

// Compared whole with the first line of a file: changing it makes lookups saved earlier
// unreadable.
const char lookupMagic[] = "cmhost lookup 1";

} // namespace

void writeLookupFile(const QString &path, const QString &databasePath, const std::vector<QString> &ids)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.absoluteDir().exists())
        raise(err::PathNotFound,
              us(QStringLiteral("Cannot save the lookup to \"%1\": no such folder.").arg(path)));
    // QSaveFile replaces the target at commit(), so a failed save leaves an earlier file as it
    // was; commit() also reports a write that failed.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        raise(err::PathFileAccess, us(QStringLiteral("Cannot write the lookup to \"%1\".").arg(path)));
    QByteArray out = QByteArray(lookupMagic) + '\n';
    out += "database " + databasePath.toUtf8() + '\n';
    for (const auto &id : ids)
        out += id.toUtf8() + '\n';
    file.write(out);
    if (!file.commit())
        raise(err::PathFileAccess, us(QStringLiteral("Cannot write the lookup to \"%1\".").arg(path)));
}

std::vector<QString> readLookupFile(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        raise(err::FileNotFound, us(QStringLiteral("No lookup file \"%1\".").arg(path)));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        raise(err::PathFileAccess, us(QStringLiteral("Cannot read the lookup file \"%1\".").arg(path)));
    return parseLookupFile(file.readAll(), path);
}

std::vector<QString> parseLookupFile(const QByteArray &bytes, const QString &path)
{
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.isEmpty() || lines.first().trimmed() != lookupMagic)
        raise(hosterr::BadLookupFile, us(QStringLiteral("\"%1\" is not a saved lookup.").arg(path)));
    std::vector<QString> ids;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        // Also skips the empty piece split() leaves after the last newline.
        if (line.isEmpty() || line.startsWith("database "))
            continue;
        ids.push_back(QString::fromUtf8(line));
    }
    return ids;
}

} // namespace cmhost
