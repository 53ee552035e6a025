/*
 * Launches the recorder as a child process and turns the lines it prints into a RecorderRun.
 * Constructing a Recording only starts the process, so a test can act while it runs; finish() then
 * waits for the end and parses the output. runRecorder() does both in one call.
 */
#include "recorderrun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <sys/prctl.h>

#include <csignal>

namespace testing {

// Counts boxes, not matches: for "Save" it looks for "Sub Save - Line # ", and a prompt holding
// that twice still adds 1.
int RecorderRun::reports(const QString &procedure) const
{
    int n = 0;
    const QString mark = QStringLiteral("Sub %1 - Line # ").arg(procedure);
    for (const auto &b : boxes)
        n += b.prompt.contains(mark) ? 1 : 0;
    return n;
}

QString RecorderRun::summary() const
{
    QStringList boxText;
    for (const auto &b : boxes)
        boxText << QString(b.prompt).replace(QLatin1Char('\r'), QLatin1String(" | "));
    // The box texts and the errors go in through one two-argument arg(), which fills both places
    // in a single pass, so a "%7" inside a prompt is not replaced.
    return QStringLiteral("exit %1%2, reached %3, calls %4, ended %5, boxes [%6], errors: %7")
        .arg(exitCode)
        .arg(normalExit ? QString() : QStringLiteral(" (signal)"))
        .arg(reached)
        .arg(calls)
        .arg(ended)
        .arg(boxText.join(QLatin1String("; ")), QString::fromLocal8Bit(errors.right(600)));
}

QString recorderExecutable()
{
    return qEnvironmentVariable("QUORVANE_RECORDER");
}

Recording::Recording(const QStringList &args, const QProcessEnvironment &environment)
    : process_(std::make_unique<QProcess>())
{
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_->setProcessEnvironment(environment);
    process_->start(recorderExecutable(), args);
    started_ = process_->waitForStarted(30000);
}

// A recorder that was never finished is killed here and does not outlive its object.
Recording::~Recording()
{
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished();
    }
}

RecorderRun Recording::finish(int timeoutMs)
{
    RecorderRun run;
    QProcess &p = *process_;
    run.started = started_;
    if (!run.started) {
        run.errors = p.errorString().toLocal8Bit();
        return run;
    }
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        run.errors = "did not end in time; ";
    }
    run.normalExit = p.exitStatus() == QProcess::NormalExit;
    // After a death by signal the process has no meaningful exit code, so -1 stands in.
    run.exitCode = run.normalExit ? p.exitCode() : -1;
    // Output is read after a kill too, so whatever was printed before it still fills the result.
    run.errors += p.readAllStandardError();
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        // Splits at the first space only: "walk 10 25" gives "walk" and "10 25". When a key such
        // as "reached" repeats, the last line wins.
        const qsizetype space = line.indexOf(' ');
        const QByteArray key = space < 0 ? line : line.left(space);
        const QByteArray value = space < 0 ? QByteArray() : line.mid(space + 1);
        if (key == "reached") {
            run.reached = value.toInt();
        } else if (key == "calls") {
            run.calls = value.toLongLong();
        } else if (key == "ended") {
            run.ended = value == "1";
        } else if (key == "dying") {
            run.dying = true;
        } else if (key == "moment") {
            for (const auto &v : QJsonDocument::fromJson(value).array())
                run.moment << v.toString();
        } else if (key == "box") {
            const QJsonArray pair = QJsonDocument::fromJson(value).array();
            run.boxes.push_back({pair.at(0).toString(), pair.at(1).toString()});
        } else if (key == "walk") {
            const QList<QByteArray> times = value.split(' ');
            // value() gives an empty array for a missing part, which becomes 0, so a line cut
            // short does not index out of range.
            run.walkStart = times.value(0).toLongLong();
            run.walkEnd = times.value(1).toLongLong();
        } else if (key == "timing") {
            const QList<QByteArray> parts = value.split(' ');
            run.timing[QString::fromUtf8(parts.value(0))] = {parts.value(1).toLongLong(),
                                                             parts.value(2).toLongLong()};
        }
    }
    return run;
}

RecorderRun runRecorder(const QStringList &args, int timeoutMs)
{
    return Recording(args).finish(timeoutMs);
}

} // namespace testing
