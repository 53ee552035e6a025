/*
 * Builds paths as text, without checking that the file exists.
 */
#include "platform/datafiles.h"

#include <QDir>

namespace platform {

QString dataFile(const QString &programFolder, const QString &name, const QString &file)
{
#ifdef Q_OS_WIN
    Q_UNUSED(name);
    return programFolder + QDir::separator() + file;
#else
    // cleanPath folds the "..", so /usr/bin leads to /usr/share.
    return QDir::cleanPath(programFolder + QStringLiteral("/../share/") + name + QLatin1Char('/') + file);
#endif
}

} // namespace platform
