// The real services: Qt widgets, the desktop's URL handlers, QSettings in the
// user's scope, the system clock, the running executable, a lock file in the
// user's runtime folder and the immediate end of the process.
#pragma once

#include "platform/services.h"

#include <QLockFile>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace platform {

// Modal, application-wide message boxes without an icon.
class QtMessageBox : public MessageBox {
public:
    int show(const QString &prompt, Buttons buttons, const QString &title) override;
    // The prompt as the box shows it: a lone carriage return breaks the line
    // as it does in the platform's own boxes.
    static QString displayText(const QString &prompt);
};

// The shell's "open" through the desktop's opener, xdg-open, started in the
// working folder given. An address with a scheme (http:, https:, mailto:,
// file:) opens as it stands; anything else is a local path, which opens only
// where the desktop associates a program with its type (xdg-mime says which).
class QtShell : public Shell {
public:
    bool open(const QString &file, const QString &workingFolder) override;
    static QUrl urlFor(const QString &file);
    // The desktop entry of the program that opens this local file, or the
    // empty text when none does. Nothing (std::nullopt) when the desktop
    // cannot say.
    static std::optional<QString> associatedProgram(const QString &path);
};

// QSettings in the user's scope: one INI file per application name
// (~/.config/<appName>/<appName>.ini), one group per section. Every write is
// synced before save() returns; a write that does not reach the disk raises
// "Path/File access error" (75).
class QtSettings : public Settings {
public:
    QString get(const QString &appName, const QString &section, const QString &key,
                const QString &defaultValue = QString()) override;
    void save(const QString &appName, const QString &section, const QString &key,
              const QString &value) override;
};

class SystemClock : public Clock {
public:
    QDateTime now() override;
};

// The title and version from the maker's values; folder and name of the
// running executable.
class QtProgramFacts : public ProgramFacts {
public:
    QString title() override;
    QString folder() override;
    QString executableName() override;
    int versionMajor() override;
    int versionMinor() override;
    int versionRevision() override;
};

// One copy per user: a lock file in the user's runtime folder. The lock is
// held until the process ends; a lock left by a process that no longer runs
// (a crash, or the program's immediate end) is taken over.
class LockFileInstance : public SingleInstance {
public:
    // `lockPath` empty: <runtime folder>/<name>.lock with the program's name.
    explicit LockFileInstance(QString lockPath = QString());
    bool anotherRunning() override;
    const QString &lockPath() const { return path_; }

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

// Ends the process at once: no destructor, no window handler, no event loop.
class ImmediateEnd : public ProgramEnd {
public:
    [[noreturn]] void endNow(int exitCode = 0) override;
};

class QtFileDialog : public FileDialog {
public:
    QString showOpen(QWidget *owner, const QString &title, const QString &filterName, const QString &pattern,
                     bool fileMustExist) override;
    // The dialog's name filter: "*.*" means every file, with or without a dot.
    static QString nameFilter(const QString &filterName, const QString &pattern);
};

// Every real service, with the bundle that points at them.
struct QtServices {
    QtMessageBox messageBox;
    QtShell shell;
    QtSettings settings;
    SystemClock clock;
    QtProgramFacts facts;
    LockFileInstance singleInstance;
    ImmediateEnd programEnd;
    QtFileDialog fileDialog;
    Services services{messageBox, shell, settings, clock, facts, singleInstance, programEnd, fileDialog};
};

} // namespace platform
