// How long the program takes from its start to a loaded main window, against
// a database with 1 user and with 100 users, measured in one run against a
// bare Qt window of the same size started the same way, and against the
// machine's floor (a bare round trip on a socket pair between two processes):
//
//   ratio = start-up / (bare window + the start-up's calls x floor)
//
// Each start is a process of its own (this executable run as the program, or
// bench_bare_window, a Qt program that only shows a window), timed from its
// launch until it says its window is shown and loaded. The program's part runs what main() runs: Main, the
// main window and its load, against cmhost over the private channel.
//
//   build/bench/startup/bench_startup [RUNS]   (a private bus of its own; offscreen
//   unless DISPLAY is set: run it under xvfb-run for a real X server)
#include "calltap.h"
#include "cmhost.h"
#include "floor.h"

#include "app/Module1.h"
#include "automation/factory.h"
#include "platform/qtservices.h"
#include "texts/maker.h"
#include "ui/main/mainwindowwidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// Inside a start: from main() on, and when the application object was made.
QElapsedTimer sinceMain;
qint64 appMadeNs = 0;
// The load's loop over the users (steps 1550 to 1630), from its first call
// (Users.Count) to the start of its last (the last user's CurrentUserId).
qint64 loopStartNs = 0, loopLastNs = 0;

// Says the window is up, with the calls made, the window's size and the
// times inside the process (application made, window up), and ends at once
// (as the program ends: nothing more is sent to the contact manager).
[[noreturn]] void loaded(QWidget *window, long long calls)
{
    if (!window || !QTest::qWaitForWindowExposed(window)) {
        std::printf("failed\n");
        std::fflush(stdout);
        ::_exit(1);
    }
    std::printf("loaded %lld %d %d %.3f %.3f %.3f\n", calls, window->width(), window->height(),
                appMadeNs / 1e6, sinceMain.nsecsElapsed() / 1e6, (loopLastNs - loopStartNs) / 1e6);
    std::fflush(stdout);
    ::_exit(0);
}

// The program as main() starts it, its calls counted.
int runProgram(int argc, char **argv)
{
    QApplication app(argc, argv);
    appMadeNs = sinceMain.nsecsElapsed();
    QApplication::setApplicationName(QString::fromUtf16(maker::title));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quorvane.png")));
    platform::QtServices services;
    auto tap = std::make_shared<testing::CallTap>();
    automation::ObjectFactory transport, factory;
    testing::registerTappedTransport(factory, transport, tap);
    tap->before = [](std::int64_t, std::u16string_view member) {
        if (member == u"Count")
            loopStartNs = sinceMain.nsecsElapsed();
        else if (member == u"CurrentUserId")
            loopLastNs = sinceMain.nsecsElapsed();
    };
    app::Module1 module(factory, services.services);
    module.showMainForm = ui::showMainForm;
    module.Main();
    QWidget *window = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            window = w;
    loaded(window, tap->calls);
}

struct Start {
    double ms = 0;
    long long calls = 0;
    int width = 0, height = 0;
    double appMadeMs = 0, upMs = 0; // inside the process, from main()
    double loopMs = 0;              // the users' loop
};

Start start(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    QByteArray line;
    while (p.waitForReadyRead(60000)) {
        line += p.readAll();
        if (line.contains('\n'))
            break;
    }
    Start s;
    s.ms = double(t.nsecsElapsed()) / 1e6;
    p.waitForFinished(60000);
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words.size() != 7 || words[0] != "loaded") {
        std::fprintf(stderr, "a start failed: %s\n", line.constData());
        std::exit(1);
    }
    s.calls = words[1].toLongLong();
    s.width = words[2].toInt();
    s.height = words[3].toInt();
    s.appMadeMs = words[4].toDouble();
    s.upMs = words[5].toDouble();
    s.loopMs = words[6].toDouble();
    return s;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    sinceMain.start();
    const QByteArray role = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (role == "--program")
        return runProgram(argc, argv);

    // A private session bus, never the machine's; the starts see no display
    // unless the machine has one.
    if (qEnvironmentVariable("QUORVANE_BENCH_BUS") != QLatin1String("private")) {
        QStringList args{QStringLiteral("--"), QStringLiteral("env"),
                         QStringLiteral("QUORVANE_BENCH_BUS=private")};
        for (int i = 0; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        return QProcess::execute(QStringLiteral("dbus-run-session"), args);
    }
    if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::SocketFloor floor; // before any thread exists
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 11;

    // Settings, the single-instance lock and the like in folders of the run's own.
    QTemporaryDir home;
    for (const char *var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = home.filePath(QString::fromLatin1(var));
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(var, dir.toUtf8());
    }

    const std::string loadBefore = bench::loadAverage();
    const double floorBefore = floor.measure(2000);
    struct Row {
        int users;
        double program, bare;
        long long calls;
        double programInside, bareInside, programApp, bareApp, loop;
    };
    std::vector<Row> rows;
    for (int users : {1, 100}) {
        testing::CmHost host(QStringLiteral(CMHOST_PATH));
        if (!host.create(200, users) || !host.serve({QStringLiteral("--headless")})) {
            std::fprintf(stderr, "cmhost: %s\n", qPrintable(host.lastError));
            return 1;
        }
        const QString self = QCoreApplication::applicationFilePath();
        const QString bareWindow = QStringLiteral(BARE_WINDOW_PATH);
        const Start first = start(self, {QStringLiteral("--program")}); // the first run writes its web link
        const QStringList bareArgs{QString::number(first.width), QString::number(first.height)};
        start(bareWindow, bareArgs);
        std::vector<double> program, bare, programInside, bareInside, programApp, bareApp, loop;
        long long calls = first.calls;
        for (int i = 0; i < runs; ++i) {
            const Start b = start(bareWindow, bareArgs);
            bare.push_back(b.ms);
            bareInside.push_back(b.upMs);
            bareApp.push_back(b.appMadeMs);
            const Start s = start(self, {QStringLiteral("--program")});
            program.push_back(s.ms);
            programInside.push_back(s.upMs);
            programApp.push_back(s.appMadeMs);
            loop.push_back(s.loopMs);
            calls = s.calls;
        }
        rows.push_back({users, median(program), median(bare), calls, median(programInside),
                        median(bareInside), median(programApp), median(bareApp), median(loop)});
        host.ctl({QStringLiteral("close")});
        host.waitForExit();
    }
    const double floorAfter = floor.measure(2000);
    const double floorUs = (floorBefore + floorAfter) / 2;
    const std::string loadAfter = bench::loadAverage();

    std::printf("machine load: %s before, %s after\n", loadBefore.c_str(), loadAfter.c_str());
    std::printf("platform: %s; %d starts of each (median)\n",
                qEnvironmentVariableIsSet("QT_QPA_PLATFORM")
                    ? qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM"))
                    : "the machine's display",
                runs);
    std::printf("floor round trip: %.1f us (%.1f before, %.1f after)\n", floorUs, floorBefore, floorAfter);
    for (const Row &r : rows) {
        const double least = r.bare + double(r.calls) * floorUs / 1000.0;
        std::printf("%3d user(s): start-up %7.1f ms, bare window %6.1f ms, %4lld calls; ratio %.3f "
                    "(start-up / (bare window + calls x floor))\n",
                    r.users, r.program, r.bare, r.calls, r.program / least);
        std::printf("             inside the process: application made after %.1f / %.1f ms, window up after "
                    "%.1f / %.1f ms (program / bare)\n",
                    r.programApp, r.bareApp, r.programInside, r.bareInside);
    }
    if (rows.size() == 2) {
        const double callsPerUser = double(rows[1].calls - rows[0].calls) / 99.0;
        const double floorPerUser = callsPerUser * floorUs / 1000.0;
        std::printf("per user, from the start-ups: %.3f ms; inside the process: %.3f ms\n",
                    (rows[1].program - rows[0].program) / 99.0,
                    (rows[1].programInside - rows[0].programInside) / 99.0);
        const double loopPerUser = rows[1].loop / 100.0;
        std::printf(
            "the users' loop with 100 users: %.1f ms, %.3f ms per user for %.1f calls; their floor %.3f ms "
            "(ratio %.3f)\n",
            rows[1].loop, loopPerUser, callsPerUser, floorPerUser, loopPerUser / floorPerUser);
    }
    return 0;
}
