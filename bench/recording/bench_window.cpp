// Whether the contact manager's window slows the calls of a program: the same
// all-contacts recording (Call, Completed: field 42 compared and written, one
// history record per contact) through `cmhost serve` with its window shown
// (offscreen) and through `cmhost serve --headless`, in one run. Each run gets
// a fresh database; the runs go window, headless, headless, window, ... so that
// a drift of the machine's load falls on both alike. The ratio is the window's
// time per contact over the headless one (1 means the window costs nothing).
// Beside it, the contact manager's own processor time per contact in each case
// (from /proc), which a busy machine does not stretch as it stretches the
// elapsed time.
//
// Run: build/bench/recording/bench_recording_window [CONTACTS] [ROUNDS]
// (it starts a private bus of its own; defaults 10000 contacts, 2 rounds).
#include "floor.h"
#include "program.h"

#include "automation/error.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unistd.h>

using namespace testing;

namespace {

struct Run {
    double seconds = 0;
    double hostCpuSeconds = 0; // the contact manager's own processor time meanwhile
    double callsPerContact = 0;
};

// The processor time a process has used so far (user and system), in seconds.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// One recording against a fresh database served so; nothing on failure.
std::optional<Run> record(int contacts, bool window)
{
    CmHost host(QStringLiteral(CMHOST_PATH));
    const QStringList options = window ? QStringList() : QStringList{QStringLiteral("--headless")};
    if (!host.create(contacts, 5) || !host.serve(options)) {
        std::fprintf(stderr, "cmhost: %s\n", qPrintable(host.lastError));
        return std::nullopt;
    }
    // The line that says how it serves comes once the window is up.
    QDeadlineTimer deadline(30000);
    while (!host.serverErrors().contains(QStringLiteral("cmhost: serving")) && !deadline.hasExpired())
        QTest::qWait(20);
    if (host.serverErrors().contains(QStringLiteral("with its window")) != window) {
        std::fprintf(stderr, "cmhost did not serve %s its window\n", window ? "with" : "without");
        return std::nullopt;
    }
    Program program(host);
    if (!program.connected()) {
        std::fprintf(stderr, "could not connect to the contact manager\n");
        return std::nullopt;
    }
    program.chooseActivity(QStringLiteral("Call"), 0);
    program.controls.choose(ui::Ctl::optAll);
    program.controls.setText(ui::Ctl::txtRegarding, QStringLiteral("Quarterly review"));
    program.tap->calls = 0;
    const double cpuBefore = cpuSeconds(host.pid());
    QElapsedTimer timer;
    timer.start();
    const bool ended = program.pressOK();
    Run run{double(timer.nsecsElapsed()) / 1e9, cpuSeconds(host.pid()) - cpuBefore,
            double(program.tap->calls) / contacts};
    const qsizetype records = host.show(QStringLiteral("history")).array().size();
    if (!ended || records != contacts || !program.fakes.messageBox.shown.empty()) {
        std::fprintf(stderr, "the recording did not go through: %lld records of %d\n", (long long)records,
                     contacts);
        return std::nullopt;
    }
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    // A private session bus, never the machine's; the window offscreen.
    if (qEnvironmentVariable("QUORVANE_BENCH_BUS") != QLatin1String("private")) {
        QStringList args{QStringLiteral("--"), QStringLiteral("env"),
                         QStringLiteral("QUORVANE_BENCH_BUS=private"),
                         QStringLiteral("QT_QPA_PLATFORM=offscreen")};
        for (int i = 0; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        return QProcess::execute(QStringLiteral("dbus-run-session"), args);
    }
    QCoreApplication app(argc, argv);
    const int contacts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;

    double windowSeconds = 0, headlessSeconds = 0;
    double windowCalls = 0, headlessCalls = 0;
    double windowCpu = 0, headlessCpu = 0;
    try {
        for (int r = 0; r < rounds; ++r) {
            // window, headless in even rounds; headless, window in odd ones
            for (int i = 0; i < 2; ++i) {
                const bool window = (i == 0) == (r % 2 == 0);
                const auto run = record(contacts, window);
                if (!run)
                    return 1;
                std::printf(
                    "round %d  %-8s  %.3f s  %.1f us per contact (the host's processor time %.1f us)  "
                    "%.3f calls per contact\n",
                    r + 1, window ? "window" : "headless", run->seconds, run->seconds * 1e6 / contacts,
                    run->hostCpuSeconds * 1e6 / contacts, run->callsPerContact);
                std::fflush(stdout);
                (window ? windowSeconds : headlessSeconds) += run->seconds;
                (window ? windowCpu : headlessCpu) += run->hostCpuSeconds;
                (window ? windowCalls : headlessCalls) += run->callsPerContact;
            }
        }
    } catch (const automation::AutomationError &e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    std::printf("contacts                 %d, %d rounds\n", contacts, rounds);
    std::printf("machine's load           %s\n", bench::loadAverage().c_str());
    std::printf("with the window          %.1f us per contact (%.3f calls)\n",
                windowSeconds * 1e6 / contacts / rounds, windowCalls / rounds);
    std::printf("headless                 %.1f us per contact (%.3f calls)\n",
                headlessSeconds * 1e6 / contacts / rounds, headlessCalls / rounds);
    std::printf("ratio                    %.3f  (with the window / headless; at most 1.1 wanted)\n",
                windowSeconds / headlessSeconds);
    // The contact manager's own work, which the machine's load does not stretch.
    std::printf(
        "host's processor time    %.1f us per contact with the window, %.1f us headless: ratio %.3f\n",
        windowCpu * 1e6 / contacts / rounds, headlessCpu * 1e6 / contacts / rounds, windowCpu / headlessCpu);
    return 0;
}
