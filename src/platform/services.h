// The services the program calls on in the outside world. Each is a small
// interface: the program gets the real ones (platform/qtservices.h), tests
// script and observe their own.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

class QWidget;

namespace platform {

// Modal message boxes with no icon: OK only, or Yes and No.
class MessageBox {
public:
    enum class Buttons { Ok, YesNo };
    // The codes of the buttons, as the program stores them.
    static constexpr int IdOk = 1;
    static constexpr int IdYes = 6;
    static constexpr int IdNo = 7;

    virtual ~MessageBox() = default;
    // Shows the box modal to the application and returns the code of the button pressed.
    virtual int show(const QString &prompt, Buttons buttons, const QString &title) = 0;
};

// The shell's "open" verb: opens a document, folder or address with the
// program the desktop associates with it.
class Shell {
public:
    virtual ~Shell() = default;
    // Opens `file` (a path, an http:// address or a mailto: address) with
    // `workingFolder` as the working folder of whatever starts. False when
    // nothing could be started: no program is associated with the document,
    // or the desktop's opener is missing.
    virtual bool open(const QString &file, const QString &workingFolder) = 0;
};

// The per-user settings store: texts addressed by application name, section and key.
class Settings {
public:
    virtual ~Settings() = default;
    // The stored text, or `defaultValue` when the entry is absent.
    virtual QString get(const QString &appName, const QString &section, const QString &key,
                        const QString &defaultValue = QString()) = 0;
    // Stores the text; it is on disk when the call returns. A store that
    // cannot be written raises a failure.
    virtual void save(const QString &appName, const QString &section, const QString &key,
                      const QString &value) = 0;
};

// The present moment, local time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() = 0;
};

// Facts about the running program.
class ProgramFacts {
public:
    virtual ~ProgramFacts() = default;
    virtual QString title() = 0;          // "Quorvane"
    virtual QString folder() = 0;         // the running executable's folder, no final separator
    virtual QString executableName() = 0; // the executable's file name without extension
    virtual int versionMajor() = 0;
    virtual int versionMinor() = 0;
    virtual int versionRevision() = 0;
};

// Detects another copy of the program run by the same user.
class SingleInstance {
public:
    virtual ~SingleInstance() = default;
    // True when another copy holds the instance lock; otherwise this copy takes
    // it and holds it until the process ends.
    virtual bool anotherRunning() = 0;
};

// Thrown by a test's ProgramEnd so that no later step runs; never caught by a
// failure handler (it is not a failure).
struct ProgramEnded {
    int exitCode = 0;
};

// Ends the program at once: no window's unload handling runs, nothing more is
// sent to the contact manager. The real one ends the process; a test's throws
// ProgramEnded.
class ProgramEnd {
public:
    virtual ~ProgramEnd() = default;
    [[noreturn]] virtual void endNow(int exitCode = 0) = 0;
};

// The platform's open-file dialog (the file chooser of the main window).
class FileDialog {
public:
    virtual ~FileDialog() = default;
    // Shows the modal dialog with this title and one filter ("All (*.*)"),
    // accepting only an existing file when `fileMustExist`. Returns the chosen
    // file's full path, or the empty text when the dialog is cancelled.
    virtual QString showOpen(QWidget *owner, const QString &title, const QString &filterName,
                             const QString &pattern, bool fileMustExist) = 0;
};

// The mouse pointer the program shows over its windows.
enum class MousePointer { Default, Hourglass };

// All services, as one bundle handed to the window classes.
struct Services {
    MessageBox &messageBox;
    Shell &shell;
    Settings &settings;
    Clock &clock;
    ProgramFacts &facts;
    SingleInstance &singleInstance;
    ProgramEnd &programEnd;
    FileDialog &fileDialog;
};

} // namespace platform
