// Runs the program in a process of its own (quorvane_recorder, see
// recorder.cpp) and reads what it wrote. The executable is the
// QUORVANE_RECORDER environment variable.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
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
    // When the first OK's recording started and ended (monotonic, ns).
    qint64 walkStart = 0, walkEnd = 0;
    // With --timing: the calls of each member and the time spent in them.
    struct Timing {
        qint64 calls = 0;
        qint64 nanoseconds = 0;
    };
    std::map<QString, Timing> timing;

    // The failure reports of one procedure ("cmdOK_Click", "WriteToSystemField").
    int reports(const QString &procedure) const;
    // A one-line account, for a failure's message.
    QString summary() const;
};

QString recorderExecutable();

// The program recording in a process of its own, started at once and read
// when it ends: several may record at the same time. `environment`: the
// desktop session it runs in (by default the test's own).
class Recording {
public:
    explicit Recording(const QStringList &args,
                       const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    ~Recording();
    Recording(const Recording &) = delete;
    Recording &operator=(const Recording &) = delete;
    // Waits for its end (or `timeoutMs`, then kills it) and reads what it wrote.
    RecorderRun finish(int timeoutMs = 300000);

private:
    std::unique_ptr<QProcess> process_;
    bool started_ = false;
};

// Runs `quorvane_recorder ARGS` to its end (or `timeoutMs`, then kills it).
RecorderRun runRecorder(const QStringList &args, int timeoutMs = 300000);

} // namespace testing
