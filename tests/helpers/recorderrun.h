// Runs the program in a process of its own (quorvane_recorder, see
// recorder.cpp) and reads what it wrote. The executable is the
// QUORVANE_RECORDER environment variable.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace testing {

struct RecorderRun {
    bool started = false;
    bool normalExit = false; // ended by itself (not by a signal)
    int exitCode = -1;
    bool dying = false; // it said it would kill itself
    int reached = 0;
    qint64 calls = -1;
    bool ended = false;
    QStringList moment; // the date and time of every record, and the picked date (ISO 8601)
    struct Box {
        QString title;
        QString prompt;
    };
    std::vector<Box> boxes;
    QByteArray errors;

    // The failure reports of one procedure ("cmdOK_Click", "WriteToSystemField").
    int reports(const QString &procedure) const;
    // A one-line account, for a failure's message.
    QString summary() const;
};

QString recorderExecutable();

// Runs `quorvane_recorder ARGS` to its end (or `timeoutMs`, then kills it).
RecorderRun runRecorder(const QStringList &args, int timeoutMs = 300000);

} // namespace testing
