// The program in a process of its own, for tests that kill one side: it
// connects to the contact manager on the session bus as Main does, records
// once as its user asks on the command line (the window's choices), and
// writes what it saw on its standard output. At a chosen call it can kill
// itself, kill the contact manager, or have the contact manager's disk fail
// (cmhost_faulty's signals: a torn Kth write, a failing next write).
//
//   quorvane_recorder --folder DIR [--activity NAME] [--result N]
//       [--scope contact|lookup|all] [--regarding-file FILE] [--manager POSITION]
//       [--date YYYY-MM-DD] [--timing]
//       [(--at N | --at-call OBJECT.MEMBER:K)
//        (--kill-self | --kill-host PID | --torn-write PID [--writes K] | --fail-write PID |
//         --run COMMAND)]
//       [--again [--run-between COMMAND]]
//
// --at N acts before the Nth call of the recording; --at-call before the Kth
// call of that member on that object, named by the member that returned it
// ("Contact.Update": a contact's date field stored; "NoteHistory.Update": a
// history record stored), wherever it falls among the other calls. --run
// runs COMMAND (a program and its arguments, one with spaces in double quotes) there
// and waits for it; --run-between runs one before the second OK. --date
// picks the records' date (the day's time of now; today unless given).
//
// Output, one line each, written as they happen (so that they survive a kill):
//   moment [TEXT, DATE]  the date and time every record gets (field 27), and
//                    the picked date (ISO 8601), before the recording starts
//   reached K        the walk stands on its Kth contact (1 for the first)
//   dying            the recorder kills itself now
//   calls N          the calls the recording made (at its end)
//   box [TITLE, PROMPT]  a message box the program showed
//   ended 0|1        whether the recording ended the program
//   walk START END   when the first OK's recording started and ended (the
//                    system's monotonic clock, in nanoseconds)
//   timing MEMBER CALLS NANOSECONDS   with --timing: the time spent in the
//                    calls of each member during the first OK's recording
// --again presses OK a second time after a press that did not end the program.
// Exit code 0 once it has run; 3 when Main did not connect.
#include "program.h"

#include "automation/qt/convert.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QProcess>
#include <QThread>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace testing;

namespace {

void line(const QByteArray &text)
{
    const QByteArray out = text + '\n';
    // Straight to the file: nothing waits in a buffer when the process is killed.
    qsizetype done = 0;
    while (done < out.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, out.constData() + done, std::size_t(out.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

QByteArray box(const QString &title, const QString &prompt)
{
    return "box " + QJsonDocument(QJsonArray{title, prompt}).toJson(QJsonDocument::Compact);
}

// Waits until process `pid` (a child of the test) has died: a zombie, or gone.
void waitForDeath(qint64 pid)
{
    for (int i = 0; i < 2000; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return;
        const QByteArray s = stat.readAll();
        const qsizetype close = s.lastIndexOf(')');
        if (close < 0 || close + 2 >= s.size() || s.at(close + 2) == 'Z' || s.at(close + 2) == 'X')
            return;
        QThread::usleep(5000);
    }
}

// Runs a command line to its end.
void run(const QString &command)
{
    QStringList words = QProcess::splitCommand(command);
    if (words.isEmpty())
        return;
    const QString program = words.takeFirst();
    if (QProcess::execute(program, words) != 0)
        std::fprintf(stderr, "quorvane_recorder: %s failed\n", qPrintable(command));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    auto option = [&](const QString &name, const QString &otherwise = QString()) {
        const qsizetype i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : otherwise;
    };
    const QString folder = option(QStringLiteral("--folder"));
    const QString activity = option(QStringLiteral("--activity"), QStringLiteral("Call"));
    const int result = option(QStringLiteral("--result"), QStringLiteral("-1")).toInt();
    const QString scope = option(QStringLiteral("--scope"), QStringLiteral("all"));
    const QString date = option(QStringLiteral("--date"));
    const int manager = option(QStringLiteral("--manager"), QStringLiteral("1")).toInt();
    const qint64 at = option(QStringLiteral("--at"), QStringLiteral("0")).toLongLong();
    const QString atCall = option(QStringLiteral("--at-call"));
    const std::u16string atObject = atCall.section(QLatin1Char('.'), 0, 0).toStdU16String();
    const std::u16string atMember =
        atCall.section(QLatin1Char('.'), 1).section(QLatin1Char(':'), 0, 0).toStdU16String();
    const qint64 atNth = atCall.section(QLatin1Char(':'), 1).toLongLong();
    if (!atCall.isEmpty() && (atObject.empty() || atMember.empty() || atNth < 1)) {
        std::fprintf(stderr, "quorvane_recorder: --at-call takes OBJECT.MEMBER:K, not %s\n",
                     qPrintable(atCall));
        return 2;
    }
    qint64 seenOfKind = 0;
    QString regarding;
    if (const QString file = option(QStringLiteral("--regarding-file")); !file.isEmpty()) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "quorvane_recorder: cannot read %s\n", qPrintable(file));
            return 2;
        }
        regarding = QString::fromUtf8(f.readAll());
    }

    Program program(folder);
    if (!program.connected()) {
        for (const auto &shown : program.fakes.messageBox.shown)
            line(box(shown.title, shown.prompt));
        return 3;
    }
    program.chooseActivity(activity, result);
    program.controls.setText(ui::Ctl::txtRegarding, regarding);
    program.controls.selectIndex(ui::Ctl::lstManager, manager - 1);
    program.controls.choose(scope == QLatin1String("contact")  ? ui::Ctl::optContact
                            : scope == QLatin1String("lookup") ? ui::Ctl::optLookup
                                                               : ui::Ctl::optAll);
    if (!date.isEmpty()) {
        program.controls.date = QDate::fromString(date, Qt::ISODate);
        if (!program.controls.date.isValid()) {
            std::fprintf(stderr, "quorvane_recorder: --date takes YYYY-MM-DD, not %s\n", qPrintable(date));
            return 2;
        }
    }
    program.tap->timing = args.contains(QStringLiteral("--timing"));

    int reached = 0;
    program.tap->before = [&](std::int64_t n, std::u16string_view member) {
        if (member == u"MoveFirst" || member == u"MoveNext")
            line("reached " + QByteArray::number(++reached));
        const bool ofKind = !atCall.isEmpty() && program.tap->object == atObject && member == atMember;
        if (!(n == at || (ofKind && ++seenOfKind == atNth)))
            return;
        if (args.contains(QStringLiteral("--kill-self"))) {
            line("dying");
            ::kill(::getpid(), SIGKILL);
        } else if (const qint64 host = option(QStringLiteral("--kill-host")).toLongLong(); host > 0) {
            ::kill(pid_t(host), SIGKILL);
            waitForDeath(host);
        } else if (const qint64 torn = option(QStringLiteral("--torn-write")).toLongLong(); torn > 0) {
            // It dies at its Kth write from now (the next by default).
            sigval value{};
            value.sival_int = option(QStringLiteral("--writes"), QStringLiteral("1")).toInt();
            ::sigqueue(pid_t(torn), SIGUSR1, value);
        } else if (const qint64 failing = option(QStringLiteral("--fail-write")).toLongLong(); failing > 0) {
            ::kill(pid_t(failing), SIGUSR2);
        } else if (const QString command = option(QStringLiteral("--run")); !command.isEmpty()) {
            run(command);
        }
    };

    const QJsonArray moment{automation::dateTimeText(program.controls.date, program.controls.time),
                            program.controls.date.toString(Qt::ISODate)};
    line("moment " + QJsonDocument(moment).toJson(QJsonDocument::Compact));
    const auto start = std::chrono::steady_clock::now();
    bool ended = program.pressOK();
    const auto end = std::chrono::steady_clock::now();
    line("calls " + QByteArray::number(program.tap->calls));
    line("walk " + QByteArray::number(qint64(start.time_since_epoch().count())) + ' ' +
         QByteArray::number(qint64(end.time_since_epoch().count())));
    for (const auto &[member, m] : program.tap->members)
        line("timing " + QString::fromStdU16String(member).toUtf8() + ' ' +
             QByteArray::number(qint64(m.calls)) + ' ' + QByteArray::number(qint64(m.nanoseconds)));
    program.tap->timing = false;
    if (!ended && args.contains(QStringLiteral("--again"))) {
        if (const QString command = option(QStringLiteral("--run-between")); !command.isEmpty())
            run(command);
        program.tap->before = nullptr;
        reached = 0;
        ended = program.pressOK();
    }
    for (const auto &shown : program.fakes.messageBox.shown)
        line(box(shown.title, shown.prompt));
    line("ended " + QByteArray(ended ? "1" : "0"));
    return 0;
}
