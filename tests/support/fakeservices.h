// Services for tests: every message box, shell call and settings write is
// recorded; answers are scripted; ending the program throws ProgramEnded.
#pragma once

#include "automation/error.h"
#include "platform/services.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

namespace testing {

struct ShownBox {
    QString prompt;
    platform::MessageBox::Buttons buttons;
    QString title;
    bool onWindowThread = true; // shown by the thread of the application's event loop
};

class FakeMessageBox : public platform::MessageBox {
public:
    int show(const QString &prompt, Buttons buttons, const QString &title) override;
    // The next boxes answer these codes in turn; without a script OK answers 1
    // and Yes/No answers No (7).
    void answer(int code) { answers.push_back(code); }
    // The next box raises this failure instead of showing.
    void failNext(std::int32_t number, std::u16string description = u"") { failure = {number, description}; }

    std::vector<ShownBox> shown;
    std::deque<int> answers;
    // Runs as each box is shown (what the window looks like behind it).
    std::function<void(const ShownBox &)> onShow;
    std::optional<automation::AutomationError> failure;
};

struct ShellCall {
    QString file;
    QString folder;
};

class FakeShell : public platform::Shell {
public:
    bool open(const QString &file, const QString &workingFolder) override
    {
        calls.push_back({file, workingFolder});
        return opens;
    }
    std::vector<ShellCall> calls;
    bool opens = true; // whether a program opens what is handed over
};

class FakeSettings : public platform::Settings {
public:
    QString get(const QString &appName, const QString &section, const QString &key,
                const QString &defaultValue = QString()) override;
    void save(const QString &appName, const QString &section, const QString &key,
              const QString &value) override;
    static QString keyOf(const QString &appName, const QString &section, const QString &key)
    {
        return appName + QLatin1Char('/') + section + QLatin1Char('/') + key;
    }
    // "Quorvane/Received Calls/Value" -> "1"
    QMap<QString, QString> values;
    int reads = 0;
    int writes = 0;
    std::optional<automation::AutomationError> failure; // raised by every access while set
};

class FakeClock : public platform::Clock {
public:
    QDateTime now() override { return moment; }
    QDateTime moment = QDateTime(QDate(2026, 12, 14), QTime(10, 30, 0));
};

class FakeFacts : public platform::ProgramFacts {
public:
    QString title() override { return QStringLiteral("Quorvane"); }
    QString folder() override { return programFolder; }
    QString executableName() override { return QStringLiteral("quorvane"); }
    int versionMajor() override { return 1; }
    int versionMinor() override { return 3; }
    int versionRevision() override { return 2; }
    QString programFolder = QStringLiteral("/opt/quorvane");
};

class FakeSingleInstance : public platform::SingleInstance {
public:
    bool anotherRunning() override { return other; }
    bool other = false;
};

class FakeProgramEnd : public platform::ProgramEnd {
public:
    [[noreturn]] void endNow(int exitCode = 0) override
    {
        ++ended;
        lastExitCode = exitCode;
        throw platform::ProgramEnded{exitCode};
    }
    int ended = 0;
    int lastExitCode = 0;
};

class FakeFileDialog : public platform::FileDialog {
public:
    QString showOpen(QWidget *owner, const QString &title, const QString &filterName, const QString &pattern,
                     bool fileMustExist) override;
    QString result; // what the dialog gives back ("" as when cancelled)
    struct Shown {
        QString title, filterName, pattern;
        bool fileMustExist;
    };
    std::vector<Shown> shown;
};

// All fakes, with the Services bundle that points at them.
struct FakeServices {
    FakeMessageBox messageBox;
    FakeShell shell;
    FakeSettings settings;
    FakeClock clock;
    FakeFacts facts;
    FakeSingleInstance singleInstance;
    FakeProgramEnd programEnd;
    FakeFileDialog fileDialog;
    platform::Services services{messageBox, shell,          settings,   clock,
                                facts,      singleInstance, programEnd, fileDialog};
};

} // namespace testing
