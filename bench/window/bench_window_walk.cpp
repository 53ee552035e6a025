// What the user waits for: an all-contacts recording (Call, Completed) run
// through the real main window, timed from the Enter key to the program's
// end, against the same recording run through the headless harness that
// bench_recording uses, and against the machine's floor (a bare round trip on
// a socket pair between two processes), in one run. Each recording gets a
// database of its own, made alike.
//
// The real window's recording is run three ways each round: as built (each
// end of the channel looks for the other's next message before it sleeps,
// while that pays, and a property read that only serves the next call travels
// with it); with no look before sleeping (QUORVANE_LOOK_US=0); and with
// every call apart, as before the pairs travelled together.
//
// All of it is run twice in the same run: on the machine as it is, then with
// BUSY processes (default 4) each keeping a core busy, as a build does. The
// ways alternate for a few rounds (the machine's load drifts); the best round
// of each counts. The floor is measured on the machine as it is.
//
// Under a real X server the window is also sent the window manager's ping
// (_NET_WM_PING) every 50 ms, idle before Enter and during the walk, and how
// long it took to answer is reported.
//
//   build/bench/window/bench_window_walk [CONTACTS [ROUNDS [BUSY]]]   (default 3000, 3 and 4; a
//   private bus of its own; offscreen unless DISPLAY is set: run it under xvfb-run for a real X server)
#include "calltap.h"
#include "cmhost.h"
#include "floor.h"
#include "program.h"
#include "wmping.h"

#include "app/Module1.h"
#include "automation/factory.h"
#include "platform/qtservices.h"
#include "texts/maker.h"
#include "ui/main/mainwindowwidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

QElapsedTimer sinceEnter;

// The window manager's pings, from a thread of their own: their answer times
// in milliseconds, idle (before Enter) and during the walk (-1: none within 5 s).
struct Pings {
    std::mutex mutex;
    std::vector<double> idle, walking;
    std::vector<double> lostAt; // sent this long after Enter (ms), and never answered
    std::atomic<bool> walkBegun{false}, stop{false};
    std::thread thread;

    void start(std::uint32_t window)
    {
        thread = std::thread([this, window] {
            testing::WmPing windowManager;
            while (windowManager.connected() && !stop) {
                const double sentAt = walkBegun ? sinceEnter.nsecsElapsed() / 1e6 : -1;
                const double ms = windowManager.ping(window, 5000);
                {
                    std::lock_guard lock(mutex);
                    (walkBegun ? walking : idle).push_back(ms);
                    if (ms < 0)
                        lostAt.push_back(sentAt);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    // "pings N MEDIAN MAX": idle, then walking (milliseconds; -1 for none).
    void print()
    {
        std::lock_guard lock(mutex);
        auto line = [](const char *name, std::vector<double> v) {
            const bool lost = std::count(v.begin(), v.end(), -1.0) > 0;
            std::sort(v.begin(), v.end());
            std::printf("%s %zu %.3f %.3f\n", name, v.size(), v.empty() ? -1.0 : v[v.size() / 2],
                        v.empty() || lost ? -1.0 : v.back());
        };
        line("pings-idle", idle);
        line("pings-walking", walking);
        for (double at : lostAt)
            std::fprintf(stderr, "a ping sent %.1f ms after Enter went unanswered\n", at);
    }
};
Pings pings;

// The program's end at once, as the real one, saying first how many calls
// the recording made and how long it took inside the process.
class CountingEnd : public platform::ProgramEnd {
public:
    explicit CountingEnd(std::shared_ptr<testing::CallTap> tap) : tap_(std::move(tap)) {}
    [[noreturn]] void endNow(int exitCode) override
    {
        const double ms = sinceEnter.nsecsElapsed() / 1e6;
        pings.print();
        std::printf("ended %lld %.3f %lld\n", static_cast<long long>(tap_->calls), ms,
                    static_cast<long long>(tap_->chained));
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }

private:
    std::shared_ptr<testing::CallTap> tap_;
};

// The program as main() starts it, with the real window; then the user's
// choices (all contacts, a regarding text) and Enter.
int runWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf16(maker::title));
    platform::QtServices qt;
    auto tap = std::make_shared<testing::CallTap>();
    tap->apart = qEnvironmentVariableIsSet("BENCH_CALLS_APART");
    CountingEnd end(tap);
    platform::Services services{qt.messageBox, qt.shell,          qt.settings, qt.clock,
                                qt.facts,      qt.singleInstance, end,         qt.fileDialog};
    automation::ObjectFactory transport, factory;
    testing::registerTappedTransport(factory, transport, tap);
    app::Module1 module(factory, services);
    module.showMainForm = ui::showMainForm;
    module.Main();
    ui::MainWindowWidget *window = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<ui::MainWindowWidget *>(w); m && m->isVisible())
            window = m;
    if (!window || !QTest::qWaitForWindowExposed(window)) {
        std::printf("no window\n");
        return 1;
    }
    window->findChild<QRadioButton *>(QStringLiteral("optAll"))->click();
    window->findChild<QPlainTextEdit *>(QStringLiteral("txtRegarding"))
        ->setPlainText(QStringLiteral("Quarterly review"));
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        pings.start(std::uint32_t(window->winId()));
        QTest::qWait(500); // the idle window's answers
    } else {
        QTest::qWait(50);
    }
    std::printf("enter\n");
    std::fflush(stdout);
    tap->calls = 0;
    tap->chained = 0;
    pings.walkBegun = true;
    sinceEnter.start();
    QTest::keyClick(window, Qt::Key_Return);
    std::printf("the recording did not end the program\n");
    return 1;
}

struct PingFigures {
    int count = 0;
    double medianMs = -1, maxMs = -1; // -1: a ping went unanswered (5 s)
};

struct Walk {
    double ms = 0, msInside = 0;
    long long calls = 0, chained = 0;
    PingFigures idlePing, walkPing;
};

// How the real window's recording is made.
enum class Way { AsBuilt, NoLook, Before };

Walk windowWalk(int contacts, Way way)
{
    // Both processes read these when they start. A budget for the look
    // given to the benchmark (QUORVANE_LOOK_US) is kept for the ways
    // that look.
    static const QByteArray lookBudget = qgetenv("QUORVANE_LOOK_US");
    if (way == Way::NoLook)
        qputenv("QUORVANE_LOOK_US", "0");
    else if (lookBudget.isEmpty())
        qunsetenv("QUORVANE_LOOK_US");
    else
        qputenv("QUORVANE_LOOK_US", lookBudget);
    if (way == Way::Before)
        qputenv("BENCH_CALLS_APART", "1");
    else
        qunsetenv("BENCH_CALLS_APART");
    testing::CmHost host(QStringLiteral(CMHOST_PATH));
    if (!host.create(contacts, 5) || !host.serve({QStringLiteral("--headless")})) {
        std::fprintf(stderr, "cmhost: %s\n", qPrintable(host.lastError));
        std::exit(1);
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--window")});
    QElapsedTimer t;
    QByteArray out;
    while (p.waitForReadyRead(120000)) {
        out += p.readAll();
        if (out.contains("enter\n")) {
            t.start();
            break;
        }
    }
    if (!t.isValid() || !p.waitForFinished(1200000)) {
        std::fprintf(stderr, "the window's recording did not run: %s\n", out.constData());
        std::exit(1);
    }
    Walk w;
    w.ms = double(t.nsecsElapsed()) / 1e6;
    out += p.readAll();
    for (const QByteArray &line : out.split('\n'))
        if (line.startsWith("pings-")) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() == 4)
                (f[0] == "pings-idle" ? w.idlePing : w.walkPing) = {f[1].toInt(), f[2].toDouble(),
                                                                    f[3].toDouble()};
        }
    const QList<QByteArray> words = out.mid(out.indexOf("ended")).trimmed().split(' ');
    if (words.size() != 4 || host.show(QStringLiteral("history")).array().size() != contacts) {
        std::fprintf(stderr, "the window's recording did not go through: %s\n", out.constData());
        std::exit(1);
    }
    w.calls = words[1].toLongLong();
    w.msInside = words[2].toDouble();
    w.chained = words[3].toLongLong();
    qunsetenv("BENCH_CALLS_APART");
    return w;
}

Walk headlessWalk(int contacts)
{
    testing::CmHost host(QStringLiteral(CMHOST_PATH));
    if (!host.create(contacts, 5) || !host.serve({QStringLiteral("--headless")})) {
        std::fprintf(stderr, "cmhost: %s\n", qPrintable(host.lastError));
        std::exit(1);
    }
    testing::Program program(host);
    program.chooseActivity(QStringLiteral("Call"), 0);
    program.controls.choose(ui::Ctl::optAll);
    program.controls.setText(ui::Ctl::txtRegarding, QStringLiteral("Quarterly review"));
    program.tap->calls = 0;
    program.tap->chained = 0;
    QElapsedTimer t;
    t.start();
    const bool ended = program.pressOK();
    Walk w;
    w.ms = w.msInside = double(t.nsecsElapsed()) / 1e6;
    w.calls = program.tap->calls;
    w.chained = program.tap->chained;
    if (!ended || host.show(QStringLiteral("history")).array().size() != contacts) {
        std::fprintf(stderr, "the headless recording did not go through\n");
        std::exit(1);
    }
    return w;
}

// Processes that keep a core busy each for as long as this lives, as a
// build beside the recording does.
class Busy {
public:
    explicit Busy(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                // Gone with this process, however it ends.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() == 1)
                    _exit(0);
                volatile unsigned long spins = 0;
                for (;;)
                    spins = spins + 1;
            }
            if (pid > 0)
                pids_.push_back(pid);
        }
    }
    ~Busy()
    {
        for (pid_t pid : pids_)
            kill(pid, SIGKILL);
        for (pid_t pid : pids_)
            waitpid(pid, nullptr, 0);
    }
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;

private:
    std::vector<pid_t> pids_;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--window")
        return runWindow(argc, argv);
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
    const int contacts = argc > 1 ? std::max(1, atoi(argv[1])) : 3000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    QTemporaryDir home;
    for (const char *var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = home.filePath(QString::fromLatin1(var));
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(var, dir.toUtf8());
    }

    const int busy = argc > 3 ? std::max(0, atoi(argv[3])) : 4;
    std::printf("platform: %s; %d contacts; best of %d rounds\n",
                qEnvironmentVariableIsSet("QT_QPA_PLATFORM")
                    ? qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM"))
                    : "the machine's display",
                contacts, rounds);

    std::vector<double> floors{floor.measure(2000)};
    struct Figures {
        Walk window, noLook, before, headless;
        std::string loadBefore, loadAfter;
    };
    auto measure = [&](bool withHeadless) {
        Figures f;
        f.loadBefore = bench::loadAverage();
        for (int r = 0; r < rounds; ++r) {
            for (auto [way, best] : {std::pair{Way::AsBuilt, &f.window}, std::pair{Way::NoLook, &f.noLook},
                                     std::pair{Way::Before, &f.before}}) {
                const Walk w = windowWalk(contacts, way);
                if (r == 0 || w.ms < best->ms)
                    *best = w;
                if (withHeadless)
                    floors.push_back(floor.measure(2000));
            }
            if (withHeadless) {
                const Walk h = headlessWalk(contacts);
                if (r == 0 || h.ms < f.headless.ms)
                    f.headless = h;
                floors.push_back(floor.measure(2000));
            }
        }
        f.loadAfter = bench::loadAverage();
        return f;
    };
    const Figures quiet = measure(true);
    Figures loaded;
    if (busy > 0) {
        Busy cores(busy);
        loaded = measure(false);
    }
    std::sort(floors.begin(), floors.end());
    const double floorUs = floors[floors.size() / 2];
    std::printf(
        "floor round trip: %.1f us (median of %zu measures from %.1f to %.1f, on the machine as it is)\n",
        floorUs, floors.size(), floors.front(), floors.back());

    auto report = [&](const char *name, const Walk &w) {
        const double perContact = w.ms * 1000.0 / contacts;
        const double calls = double(w.calls) / contacts;
        std::printf("%-40s %8.1f us per contact (%.2f s in all), %.3f calls in %.3f messages per contact; "
                    "ratio %.3f (per contact / (calls x floor))\n",
                    name, perContact, w.ms / 1000.0, calls, double(w.calls - w.chained) / contacts,
                    perContact / (calls * floorUs));
        return perContact;
    };
    auto pingLine = [](const Walk &w) {
        if (w.walkPing.count > 0)
            std::printf("%-40s the window manager's ping: idle median %.2f ms (%d pings); during the walk "
                        "median %.2f ms, at most %.2f ms (%d pings; -1: one went unanswered for 5 s)\n",
                        "", w.idlePing.medianMs, w.idlePing.count, w.walkPing.medianMs, w.walkPing.maxMs,
                        w.walkPing.count);
    };
    auto table = [&](const Figures &f) {
        std::printf("machine load: %s before, %s after\n", f.loadBefore.c_str(), f.loadAfter.c_str());
        report("the real window, as built", f.window);
        pingLine(f.window);
        report("the real window, no look before sleeping", f.noLook);
        pingLine(f.noLook);
        report("the real window, every call apart", f.before);
    };
    std::printf("\n== the machine as it is\n");
    table(quiet);
    std::printf("%-40s %8.1f us per contact (inside the process, Enter to the end's call)\n", "",
                quiet.window.msInside * 1000.0 / contacts);
    const double h = report("the headless harness", quiet.headless);
    std::printf("ratio (real window as built / headless harness): %.3f\n",
                quiet.window.ms * 1000.0 / contacts / h);
    if (busy > 0) {
        std::printf("\n== with %d processes keeping a core busy each\n", busy);
        table(loaded);
        std::printf("ratio (as built / no look): %.3f\n", loaded.window.ms / loaded.noLook.ms);
    }
    std::printf("\nratio (as built / no look) on the machine as it is: %.3f\n",
                quiet.window.ms / quiet.noLook.ms);
    return 0;
}
