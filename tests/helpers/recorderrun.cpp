#include "recorderrun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <sys/prctl.h>

#include <csignal>

namespace testing {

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

RecorderRun runRecorder(const QStringList &args, int timeoutMs)
{
    RecorderRun run;
    QProcess p;
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    p.start(recorderExecutable(), args);
    run.started = p.waitForStarted(30000);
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
    run.exitCode = run.normalExit ? p.exitCode() : -1;
    run.errors += p.readAllStandardError();
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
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
        }
    }
    return run;
}

} // namespace testing
