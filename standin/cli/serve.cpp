// cmhost serve: the running contact manager, with its window where there is
// a display.
#include "cli/appfolder.h"
#include "cli/cli.h"
#include "cli/command.h"
#include "cli/window.h"

#include "model/host.h"
#include "service/service.h"
#include "store/store.h"

#include "automation/dbus/protocol.h"
#include "automation/dbus/transport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace cmhost {

namespace {

// At file scope because a signal handler gets nothing but the signal's number. The handler writes
// to [1] and the event loop watches [0]. Both are -1 until serve() makes the pair.
int signalPipe[2] = {-1, -1};

// Runs in the middle of whatever the process was doing, so it may call only async-signal-safe
// functions. write() is one; QCoreApplication::exit() is not, so it is left to the notifier in the
// event loop.
void onSignal(int)
{
    const char c = 1;
    // The result is taken only to satisfy compilers that warn about an ignored write(). A full
    // buffer would lose nothing, as one unread byte is enough to wake the loop.
    [[maybe_unused]] auto n = ::write(signalPipe[1], &c, 1);
}

// Works in a fixed order: check the options, settle the database and the folder, open the
// database, start the service, then signals and window, and last the event loop, which runs until
// the service finishes or a signal comes.
int serve(const Invocation &in)
{
    const bool noDatabase = in.flag(QStringLiteral("no-database"));
    const bool headless = in.flag(QStringLiteral("headless"));
    const auto appFolderArg = in.value(QStringLiteral("app-folder"));
    const auto user = in.value(QStringLiteral("user"));
    // Kept in seconds, as the window takes it; the service below gets milliseconds. 0 is a valid
    // value and differs from leaving the option out, which gives 5.
    const int closeTimeout = in.number(QStringLiteral("close-timeout"), 0, 3600).value_or(5);
    const QStringList &args = in.arguments();
    if (noDatabase && !args.isEmpty())
        throw UsageError{QStringLiteral("serve --no-database takes no FILE")};
    // Started from the desktop's menu (no FILE, with the window): the
    // database the window showed last, or none.
    const bool withWindow = !headless && qApp->inherits("QApplication");
    const bool lastDatabase = !noDatabase && args.isEmpty() && withWindow;
    // Without a FILE the command goes on only with --no-database or with a window to show. `serve
    // --headless` alone is an error, and so are two FILEs.
    if (!noDatabase && args.size() != 1 && !lastDatabase)
        throw UsageError{QStringLiteral("serve takes one FILE (or --no-database)")};
    if (noDatabase && user)
        throw UsageError{QStringLiteral("--user needs a database")};

    // The database to serve ("" for none).
    QString database;
    if (lastDatabase) {
        // May be empty, when no database was shown before. The window then starts with none open.
        database = lastWindowDatabase();
    } else if (!noDatabase) {
        database = args.at(0);
    }

    // The folder given, or the one the database was served with last time
    // (where it can still be made), or the default.
    QString appFolder = appFolderArg.value_or(QString());
    // An explicit --app-folder skips the remembered one altogether. Without a database there is
    // nothing to look a folder up by.
    if (!appFolderArg && !database.isEmpty()) {
        appFolder = rememberedAppFolder(database);
        // mkpath() also succeeds when the folder exists. Failure here is only a warning, since the
        // user did not ask for this folder now; clearing it lets the default step in below.
        if (!appFolder.isEmpty() && !QDir().mkpath(appFolder)) {
            err() << "cmhost: cannot make the application folder " << appFolder
                  << " again; serving with the default one\n";
            appFolder.clear();
        }
    }
    // The second condition keeps an --app-folder given as empty text from turning into the
    // default: it reaches the failure below instead.
    if (appFolder.isEmpty() && !appFolderArg)
        appFolder = defaultAppFolder();
    if (appFolder.isEmpty())
        return failure(QStringLiteral("no folder for the application (give --app-folder)"));
    // Unlike the remembered folder, a folder that was given or is the default has no fallback, so
    // this ends the command.
    if (!QDir().mkpath(appFolder))
        return failure(QStringLiteral("cannot make the application folder %1").arg(appFolder));
    // Must follow mkpath(), because canonicalFilePath() returns an empty string for a path that
    // does not exist. It also resolves symbolic links and relative parts, so the folder has one
    // spelling from here on.
    appFolder = QFileInfo(appFolder).canonicalFilePath();

    // Shared, as both the service and the window are handed this host.
    auto host = std::make_shared<Host>(appFolder);
    if (lastDatabase) {
        if (!database.isEmpty()) {
            // A database reopened from last time may have been moved or be in use. That must not
            // keep the window from appearing, so the error is printed and serving goes on with
            // none; a FILE named on the command line fails instead.
            try {
                host->openDatabase(database, user.value_or(QString()));
            } catch (const StoreError &e) {
                err() << "cmhost: cannot open " << database << " again (" << QString::fromUtf8(e.what())
                      << "); serving no database\n";
            }
        }
    } else if (!noDatabase) {
        try {
            host->openDatabase(database, user.value_or(QString()));
        } catch (const StoreError &e) {
            return failure(QString::fromUtf8(e.what()));
        }
    }

    // The database is opened before the service starts, so an error in it ends the command before
    // the service is there for programs to find.
    Service service(host, QDBusConnection::sessionBus(), closeTimeout * 1000);
    service.setFailuresAllowed(in.flag(QStringLiteral("allow-failures")));
    QString error;
    if (!service.start(&error))
        return failure(error);
    // Remembered only once the service runs with a database open. A failed start, or a database
    // that did not open again, leaves the earlier record as it was.
    if (host->isOpen())
        rememberAppFolder(database, appFolder);

    // SIGINT and SIGTERM end the process cleanly (the database is closed).
    // The handler's write never blocks, and no program started from here
    // inherits the pair.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) == 0) {
        // The service owns the notifier and deletes it. The byte is never read back, which does no
        // harm, as the first activation ends the event loop.
        auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &service);
        QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] { QCoreApplication::exit(0); });
        // Installed only when the pair exists, so the handler has a valid descriptor to write to.
        // If socketpair() failed, both signals keep their default action and simply end the
        // process.
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    QObject::connect(&service, &Service::finished, qApp, [] { QCoreApplication::exit(0); });

    // The window, where main() made a GUI application for it.
    std::unique_ptr<QWidget> window;
    // Stays null without a window. Declared after the service and the host, it is destroyed before
    // them when serve() returns.
    if (withWindow)
        window = showWindow(host, {appFolder, closeTimeout, {}});

    err() << "cmhost: serving " << (host->isOpen() ? host->store()->path() : QStringLiteral("no database"))
          << " as " << QLatin1String(automation::dbus::serviceName) << (window ? " with its window" : "")
          << '\n';
    // exec() blocks from here on, so the line has to go out now for a script that waits for it
    // before it calls the service.
    err().flush();
    const int rc = QCoreApplication::exec();
    // The event loop has ended and nobody watches the pair any more. With the default action back,
    // a second signal can still end a process that hangs while closing.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    return rc;
}

} // namespace

// Answers from the arguments and the environment alone, so it can be asked before an application
// object exists. The arguments start with the command, without the program's name.
bool servesWithWindow(const QStringList &args)
{
    if (args.isEmpty())
        return false;
    // A lone database argument counts as serving, as `cmhost FILE` is short for `cmhost serve
    // FILE`. With more words after it the short form no longer applies.
    const bool serving =
        args.first() == QLatin1String("serve") || (args.size() == 1 && isDatabaseArgument(args.first()));
    if (!serving)
        return false;
    // Looks at every word, wherever it stands: help needs no display, and --headless rules the
    // window out.
    for (const QString &a : args)
        if (a == QLatin1String("--headless") || a == QLatin1String("--help") || a == QLatin1String("-h"))
            return false;
    // One variable with a value is enough; a variable set to empty text counts as unset.
    // QT_QPA_PLATFORM counts by itself, so a platform chosen by hand works without DISPLAY or
    // WAYLAND_DISPLAY.
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    return false;
}

// The 0 to 3600 range and the default of 5 seconds are repeated from serve(), and --headless is
// also matched by its spelling in servesWithWindow(). Renaming or changing one of them means
// changing those places too.
Command serveCommand()
{
    return {
        .name = QStringLiteral("serve"),
        .forms = {QStringLiteral("FILE [--app-folder DIR] [--user ID] [--close-timeout SECONDS] [--headless] "
                                 "[--allow-failures]"),
                  QStringLiteral("--no-database [--app-folder DIR] [--close-timeout SECONDS] [--headless] "
                                 "[--allow-failures]"),
                  QStringLiteral("[--app-folder DIR] [--user ID] [--close-timeout SECONDS]")},
        .summary = QStringLiteral("Runs as the contact manager, with a database open and its window."),
        .description = QStringLiteral(
            "Runs as the contact manager with FILE open (a path or a file:// URL), under the name "
            "example.quorvane.ContactManager on the session bus, until its user closes it (File > Close, "
            "`cmhost ctl close`, SIGINT or SIGTERM). Where there is a display it shows its window: the "
            "contacts of the current lookup, the current contact's history and attachments, and the add-on "
            "commands programs put on its toolbar and in its Tools menu.\n"
            "Without FILE (as the desktop's menu starts it) the window opens the database it showed last. "
            "`cmhost FILE` is the same as `cmhost serve FILE`: what opening a .cmdb file on the desktop "
            "runs.\n"
            "It refuses a FILE that is not a contact database, that it may not write, or that another "
            "process holds (exit code 1), and ends when another contact manager already runs."),
        .options = {{QStringLiteral("app-folder"),
                     QStringLiteral(
                         "The contact manager's own folder, which programs ask for (their web links "
                         "go there); made when missing. Unless given: the folder FILE was served with "
                         "last time (so that opening it on the desktop, as a program's restart of the "
                         "contact manager does, brings it back as it was), or $XDG_DATA_HOME/cmhost."),
                     QStringLiteral("DIR")},
                    {QStringLiteral("user"),
                     QStringLiteral("The user logged in, by unique ID (the first user unless given)."),
                     QStringLiteral("ID")},
                    {QStringLiteral("close-timeout"),
                     QStringLiteral("How long a close waits for the programs registered with it to let go: 0 "
                                    "to 3600 seconds (5 unless given)."),
                     QStringLiteral("SECONDS")},
                    {QStringLiteral("headless"), QStringLiteral("Never shows the window.")},
                    {QStringLiteral("allow-failures"),
                     QStringLiteral("Lets `cmhost ctl fail` make a program's next call fail (for tests); "
                                    "refused otherwise.")},
                    {QStringLiteral("no-database"),
                     QStringLiteral("Serves with no database open, until a program or the window's File > "
                                    "Open opens one.")}},
        .run = serve,
    };
}

} // namespace cmhost
