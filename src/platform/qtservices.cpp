#include "platform/qtservices.h"

#include "automation/error.h"
#include "texts/maker.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>

namespace platform {

// --- Message boxes ------------------------------------------------------------

QString QtMessageBox::displayText(const QString &prompt)
{
    QString shown = prompt;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

int QtMessageBox::show(const QString &prompt, Buttons buttons, const QString &title)
{
    QMessageBox box(QApplication::activeWindow());
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText);
    box.setText(displayText(prompt));
    box.setWindowModality(Qt::ApplicationModal);
    if (buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    const int pressed = box.exec();
    if (buttons == Buttons::YesNo)
        return pressed == QMessageBox::Yes ? IdYes : IdNo;
    return IdOk;
}

// --- Shell ------------------------------------------------------------------

QUrl QtShell::urlFor(const QString &file)
{
    // A scheme of two letters or more: "C:" would be a drive, not a scheme.
    const QUrl url(file, QUrl::TolerantMode);
    if (url.isValid() && url.scheme().size() > 1)
        return url;
    return QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
}

namespace {
// One answer of xdg-mime (its first line), or nothing when it cannot be asked.
std::optional<QString> askXdgMime(const QStringList &arguments)
{
    QProcess query;
    query.setProgram(QStringLiteral("xdg-mime"));
    query.setArguments(arguments);
    query.setStandardInputFile(QProcess::nullDevice());
    query.start();
    if (!query.waitForFinished(10000) || query.exitStatus() != QProcess::NormalExit) {
        query.kill();
        query.waitForFinished(1000);
        return std::nullopt;
    }
    return QString::fromLocal8Bit(query.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
}
} // namespace

std::optional<QString> QtShell::associatedProgram(const QString &path)
{
    const auto type = askXdgMime({QStringLiteral("query"), QStringLiteral("filetype"), path});
    if (!type)
        return std::nullopt;
    if (type->isEmpty())
        return QString();
    return askXdgMime({QStringLiteral("query"), QStringLiteral("default"), *type});
}

bool QtShell::open(const QString &file, const QString &workingFolder)
{
    const QUrl url = urlFor(file);
    const QString target = url.isLocalFile() ? url.toLocalFile() : url.toString();
    // The opener starts whatever it hands the file to in the background and
    // cannot be waited for: the association is asked beforehand. A desktop
    // that cannot say is left to try.
    if (url.isLocalFile()) {
        const auto program = associatedProgram(target);
        if (program && program->isEmpty())
            return false;
    }
    // The working folder is the opener's, and so that of what it starts
    // (QDesktopServices::openUrl has none).
    const QString folder = QFileInfo(workingFolder).isDir() ? workingFolder : QString();
    return QProcess::startDetached(QStringLiteral("xdg-open"), {target}, folder);
}

// --- Settings ---------------------------------------------------------------

namespace {
QString settingsKey(const QString &section, const QString &key)
{
    return section + QLatin1Char('/') + key;
}
} // namespace

QString QtSettings::get(const QString &appName, const QString &section, const QString &key,
                        const QString &defaultValue)
{
    QSettings store(QSettings::IniFormat, QSettings::UserScope, appName, appName);
    return store.value(settingsKey(section, key), defaultValue).toString();
}

void QtSettings::save(const QString &appName, const QString &section, const QString &key,
                      const QString &value)
{
    QSettings store(QSettings::IniFormat, QSettings::UserScope, appName, appName);
    store.setValue(settingsKey(section, key), value);
    store.sync();
    if (store.status() != QSettings::NoError)
        automation::raise(automation::err::PathFileAccess);
}

// --- Clock, program facts ---------------------------------------------------

QDateTime SystemClock::now()
{
    return QDateTime::currentDateTime();
}

QString QtProgramFacts::title()
{
    return QString::fromUtf16(maker::title);
}

QString QtProgramFacts::folder()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

QString QtProgramFacts::executableName()
{
    QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

int QtProgramFacts::versionMajor()
{
    return maker::versionMajor;
}
int QtProgramFacts::versionMinor()
{
    return maker::versionMinor;
}
int QtProgramFacts::versionRevision()
{
    return maker::versionRevision;
}

// --- Single instance ----------------------------------------------------------

LockFileInstance::LockFileInstance(QString lockPath) : path_(std::move(lockPath)) {}

bool LockFileInstance::anotherRunning()
{
    if (lock_)
        return false; // this copy holds it already
    if (path_.isEmpty()) {
        QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (folder.isEmpty())
            folder = QDir::tempPath();
        path_ =
            folder + QLatin1Char('/') + QString::fromUtf16(maker::title).toLower() + QStringLiteral(".lock");
    }
    auto lock = std::make_unique<QLockFile>(path_);
    // Only a running process holds the lock: no age makes a live lock stale.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        lock_ = std::move(lock);
        return false;
    }
    // A lock that could not be taken for another reason (no runtime folder,
    // no permission) does not stop the program.
    return lock->error() == QLockFile::LockFailedError;
}

// --- End of the program -------------------------------------------------------

void ImmediateEnd::endNow(int exitCode)
{
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

// --- File dialog --------------------------------------------------------------

QString QtFileDialog::nameFilter(const QString &filterName, const QString &pattern)
{
    // On this platform "*.*" would hide every file without a dot in its name.
    if (pattern == QLatin1String("*.*")) {
        QString name = filterName;
        name.replace(QLatin1String("(*.*)"), QLatin1String("(*)"));
        if (!name.contains(QLatin1String("(*)")))
            name += QLatin1String(" (*)");
        return name;
    }
    return filterName.contains(QLatin1Char('('))
               ? filterName
               : filterName + QStringLiteral(" (") + pattern + QLatin1Char(')');
}

QString QtFileDialog::showOpen(QWidget *owner, const QString &title, const QString &filterName,
                               const QString &pattern, bool fileMustExist)
{
    QFileDialog dialog(owner, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilter(nameFilter(filterName, pattern));
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

} // namespace platform
