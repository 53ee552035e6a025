#include "cli/cli.h"
#include "cli/appfolder.h"
#include "cli/window.h"

#include "model/host.h"
#include "service/service.h"
#include "store/store.h"

#include "automation/dbus/protocol.h"
#include "automation/dbus/transport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTextStream>
#include <QUrl>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace cmhost {

namespace {

const char usageText[] = "Usage:\n"
                         "  cmhost create FILE [--contacts N] [--users M] [--force]\n"
                         "  cmhost serve FILE [--app-folder DIR] [--user ID] [--close-timeout SECONDS]\n"
                         "  cmhost serve --no-database [--app-folder DIR] [--close-timeout SECONDS]\n"
                         "  cmhost serve ... --headless       (never shows the window)\n"
                         "  cmhost serve [--app-folder DIR]   (with the window: the last database)\n"
                         "  cmhost FILE                      (the same as: cmhost serve FILE)\n"
                         "  cmhost ctl current ID\n"
                         "  cmhost ctl lookup ID... | ctl lookup --all\n"
                         "  cmhost ctl view-type N\n"
                         "  cmhost ctl lock ID | ctl unlock ID\n"
                         "  cmhost ctl close\n"
                         "  cmhost ctl fail MEMBER NUMBER DESCRIPTION\n"
                         "  cmhost ctl status\n"
                         "  cmhost show FILE contacts|users|history|attachments|commands [--json]\n"
                         "See docs/cmhost.md for what each does.\n";

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

struct UsageError {
    QString message;
};

int usage(const QString &message)
{
    err() << "cmhost: " << message << "\n\n" << usageText;
    err().flush();
    return 2;
}

int failure(const QString &message)
{
    err() << "cmhost: " << message << '\n';
    err().flush();
    return 1;
}

// Takes "--name VALUE" out of args.
std::optional<QString> takeOption(QStringList &args, const QString &name)
{
    const qsizetype i = args.indexOf(name);
    if (i < 0)
        return std::nullopt;
    if (i + 1 >= args.size() || args.at(i + 1).startsWith(QLatin1String("--")))
        throw UsageError{name + QStringLiteral(" needs a value")};
    const QString value = args.at(i + 1);
    args.remove(i, 2);
    if (args.contains(name))
        throw UsageError{name + QStringLiteral(" given twice")};
    return value;
}

bool takeFlag(QStringList &args, const QString &name)
{
    return args.removeAll(name) > 0;
}

int toNumber(const QString &text, const QString &what, int min, int max)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < min || n > max)
        throw UsageError{QStringLiteral("%1 must be a whole number from %2 to %3, not \"%4\"")
                             .arg(what)
                             .arg(min)
                             .arg(max)
                             .arg(text)};
    return n;
}

void noMoreOptions(const QStringList &args)
{
    for (const auto &a : args)
        if (a.startsWith(QLatin1String("--")))
            throw UsageError{QStringLiteral("unknown option %1").arg(a)};
}

// ------------------------------------------------------------------ create

int create(QStringList args)
{
    DemoOptions options;
    if (auto v = takeOption(args, QStringLiteral("--contacts")))
        options.contacts = toNumber(*v, QStringLiteral("--contacts"), 1, 1000000);
    if (auto v = takeOption(args, QStringLiteral("--users")))
        options.users = toNumber(*v, QStringLiteral("--users"), 1, 32767);
    const bool force = takeFlag(args, QStringLiteral("--force"));
    noMoreOptions(args);
    if (args.size() != 1)
        throw UsageError{QStringLiteral("create takes one FILE")};
    if (options.users > options.contacts)
        throw UsageError{
            QStringLiteral("--users (%1) cannot exceed --contacts (%2): each user has a contact record")
                .arg(options.users)
                .arg(options.contacts)};
    try {
        Store::create(args.at(0), options, force);
    } catch (const StoreError &e) {
        return failure(QString::fromUtf8(e.what()));
    }
    out() << "Created " << QFileInfo(args.at(0)).absoluteFilePath() << " with " << options.contacts
          << " contacts and " << options.users << " users.\n";
    return 0;
}

// ------------------------------------------------------------------ serve

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &c, 1);
}

int serve(QStringList args)
{
    const bool noDatabase = takeFlag(args, QStringLiteral("--no-database"));
    const bool headless = takeFlag(args, QStringLiteral("--headless"));
    const auto appFolderArg = takeOption(args, QStringLiteral("--app-folder"));
    const auto user = takeOption(args, QStringLiteral("--user"));
    int closeTimeout = 5;
    if (auto v = takeOption(args, QStringLiteral("--close-timeout")))
        closeTimeout = toNumber(*v, QStringLiteral("--close-timeout"), 0, 3600);
    noMoreOptions(args);
    if (noDatabase && !args.isEmpty())
        throw UsageError{QStringLiteral("serve --no-database takes no FILE")};
    // Started from the desktop's menu (no FILE, with the window): the
    // database the window showed last, or none.
    const bool withWindow = !headless && qApp->inherits("QApplication");
    const bool lastDatabase = !noDatabase && args.isEmpty() && withWindow;
    if (!noDatabase && args.size() != 1 && !lastDatabase)
        throw UsageError{QStringLiteral("serve takes one FILE (or --no-database)")};
    if (noDatabase && user)
        throw UsageError{QStringLiteral("--user needs a database")};

    // The database to serve ("" for none).
    QString database;
    if (lastDatabase) {
        database = lastWindowDatabase();
    } else if (!noDatabase) {
        database = args.at(0);
        if (database.startsWith(QLatin1String("file://")))
            database = QUrl(database).toLocalFile();
    }

    // The folder given, or the one the database was served with last time
    // (where it can still be made), or the default.
    QString appFolder = appFolderArg.value_or(QString());
    if (!appFolderArg && !database.isEmpty()) {
        appFolder = rememberedAppFolder(QFileInfo(database).canonicalFilePath());
        if (!appFolder.isEmpty() && !QDir().mkpath(appFolder)) {
            err() << "cmhost: cannot make the application folder " << appFolder
                  << " again; serving with the default one\n";
            appFolder.clear();
        }
    }
    if (appFolder.isEmpty() && !appFolderArg)
        appFolder = defaultAppFolder();
    if (appFolder.isEmpty())
        return failure(QStringLiteral("no folder for the application (give --app-folder)"));
    if (!QDir().mkpath(appFolder))
        return failure(QStringLiteral("cannot make the application folder %1").arg(appFolder));
    appFolder = QFileInfo(appFolder).canonicalFilePath();

    auto host = std::make_shared<Host>(appFolder);
    if (lastDatabase) {
        if (!database.isEmpty()) {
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

    Service service(host, QDBusConnection::sessionBus(), closeTimeout * 1000);
    QString error;
    if (!service.start(&error))
        return failure(error);
    if (host->isOpen())
        rememberAppFolder(host->store()->path(), appFolder);

    // SIGINT and SIGTERM end the process cleanly (the database is closed).
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &service);
        QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] { QCoreApplication::exit(0); });
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    QObject::connect(&service, &Service::finished, qApp, [] { QCoreApplication::exit(0); });

    // The window, where main() made a GUI application for it.
    std::unique_ptr<QWidget> window;
    if (withWindow)
        window = showWindow(host, {appFolder, closeTimeout, {}});

    err() << "cmhost: serving " << (host->isOpen() ? host->store()->path() : QStringLiteral("no database"))
          << " as " << QLatin1String(automation::dbus::serviceName) << (window ? " with its window" : "")
          << '\n';
    err().flush();
    const int rc = QCoreApplication::exec();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    return rc;
}

// ------------------------------------------------------------------ ctl

int ctl(QStringList args)
{
    if (args.isEmpty())
        throw UsageError{QStringLiteral("ctl needs an action")};
    const QString action = args.takeFirst();
    QString method;
    QVariantList callArgs;
    auto one = [&](const QString &what) {
        if (args.size() != 1)
            throw UsageError{QStringLiteral("ctl %1 takes one %2").arg(action, what)};
        return args.at(0);
    };
    if (action == QLatin1String("current")) {
        method = QStringLiteral("SetCurrent");
        callArgs << one(QStringLiteral("ID"));
    } else if (action == QLatin1String("lookup")) {
        if (args == QStringList{QStringLiteral("--all")}) {
            method = QStringLiteral("LookupAll");
        } else {
            noMoreOptions(args);
            if (args.isEmpty())
                throw UsageError{QStringLiteral("ctl lookup takes contact IDs or --all")};
            method = QStringLiteral("SetLookup");
            callArgs << args;
        }
    } else if (action == QLatin1String("view-type")) {
        method = QStringLiteral("SetViewType");
        callArgs << toNumber(one(QStringLiteral("N")), QStringLiteral("the view type"), -32768, 32767);
    } else if (action == QLatin1String("lock") || action == QLatin1String("unlock")) {
        method = action == QLatin1String("lock") ? QStringLiteral("Lock") : QStringLiteral("Unlock");
        callArgs << one(QStringLiteral("ID"));
    } else if (action == QLatin1String("close") || action == QLatin1String("status")) {
        if (!args.isEmpty())
            throw UsageError{QStringLiteral("ctl %1 takes nothing more").arg(action)};
        method = action == QLatin1String("close") ? QStringLiteral("Close") : QStringLiteral("Status");
    } else if (action == QLatin1String("fail")) {
        if (args.size() != 3)
            throw UsageError{QStringLiteral("ctl fail takes MEMBER NUMBER DESCRIPTION")};
        bool ok = false;
        const QString n = args.at(1);
        qint64 number = n.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? n.mid(2).toLongLong(&ok, 16)
                                                                               : n.toLongLong(&ok, 10);
        if (!ok || number < INT32_MIN || number > qint64(UINT32_MAX))
            throw UsageError{
                QStringLiteral("NUMBER must be a 32-bit number (decimal or 0x...), not \"%1\"").arg(n)};
        if (args.at(0).isEmpty())
            throw UsageError{QStringLiteral("MEMBER cannot be empty")};
        method = QStringLiteral("Fail");
        callArgs << args.at(0) << int(std::int32_t(std::uint32_t(number & 0xFFFFFFFF))) << args.at(2);
    } else {
        throw UsageError{QStringLiteral("unknown ctl action \"%1\"").arg(action)};
    }

    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return failure(QStringLiteral("cannot connect to the session bus"));
    QDBusMessage m = QDBusMessage::createMethodCall(
        QLatin1String(automation::dbus::serviceName), QLatin1String(automation::dbus::protocol::controlPath),
        QLatin1String(automation::dbus::protocol::controlInterface), method);
    m.setAutoStartService(false);
    m.setArguments(callArgs);
    const QDBusMessage reply = bus.call(m, QDBus::Block);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
            return failure(QStringLiteral("no contact manager is running"));
        return failure(reply.errorMessage());
    }
    if (method == QLatin1String("Status"))
        out() << reply.arguments().value(0).toString() << '\n';
    return 0;
}

// ------------------------------------------------------------------ show

int show(QStringList args)
{
    const bool json = takeFlag(args, QStringLiteral("--json"));
    noMoreOptions(args);
    if (args.size() != 2)
        throw UsageError{
            QStringLiteral("show takes FILE and one of contacts, users, history, attachments, commands")};
    const QString what = args.at(1);
    static const QStringList kinds{QStringLiteral("contacts"), QStringLiteral("users"),
                                   QStringLiteral("history"), QStringLiteral("attachments"),
                                   QStringLiteral("commands")};
    if (!kinds.contains(what))
        throw UsageError{QStringLiteral("cannot show \"%1\"").arg(what)};
    std::unique_ptr<Store> store;
    try {
        store = Store::open(args.at(0), Store::Mode::ReadOnly);
    } catch (const StoreError &e) {
        return failure(QString::fromUtf8(e.what()));
    }
    QJsonArray rows;
    QStringList lines;
    try {
        if (what == QLatin1String("contacts")) {
            for (const auto &c : store->contacts()) {
                QJsonObject o{{QStringLiteral("1"), c.id},        {QStringLiteral("26"), c.name},
                              {QStringLiteral("25"), c.company},  {QStringLiteral("6"), c.manager},
                              {QStringLiteral("41"), c.dates[0]}, {QStringLiteral("42"), c.dates[1]},
                              {QStringLiteral("43"), c.dates[2]}, {QStringLiteral("44"), c.dates[3]}};
                rows.append(o);
                lines << QStringLiteral("%1  %2  %3  41=%4 42=%5 43=%6 44=%7")
                             .arg(c.id, -13)
                             .arg(c.name, -22)
                             .arg(c.company, -18)
                             .arg(c.dates[0], -10)
                             .arg(c.dates[1], -10)
                             .arg(c.dates[2], -10)
                             .arg(c.dates[3], -10);
            }
        } else if (what == QLatin1String("users")) {
            for (const auto &u : store->users()) {
                rows.append(QJsonObject{{QStringLiteral("position"), u.position},
                                        {QStringLiteral("id"), u.id},
                                        {QStringLiteral("name"), u.name}});
                lines << QStringLiteral("%1  %2  %3").arg(u.position, 3).arg(u.id, -13).arg(u.name);
            }
        } else if (what == QLatin1String("history")) {
            for (const auto &h : store->history()) {
                rows.append(QJsonObject{{QStringLiteral("25"), h.type},
                                        {QStringLiteral("26"), h.regarding},
                                        {QStringLiteral("27"), h.dateText},
                                        {QStringLiteral("29"), h.contactId},
                                        {QStringLiteral("6"), h.manager},
                                        {QStringLiteral("when"), h.when}});
                QString regarding = h.regarding;
                regarding.replace(QLatin1Char('\n'), QLatin1String("\\n"))
                    .replace(QLatin1Char('\r'), QLatin1String("\\r"));
                lines << QStringLiteral("%1  type %2  contact %3  by %4  \"%5\"")
                             .arg(h.when, -19)
                             .arg(h.type, -3)
                             .arg(h.contactId)
                             .arg(h.manager, regarding);
            }
        } else if (what == QLatin1String("attachments")) {
            for (const auto &a : store->attachments()) {
                rows.append(QJsonObject{{QStringLiteral("contact"), a.contactId},
                                        {QStringLiteral("path"), a.path},
                                        {QStringLiteral("name"), a.name},
                                        {QStringLiteral("size"), a.size},
                                        {QStringLiteral("attached"), a.attached}});
                lines << QStringLiteral("%1  %2  %3 bytes  %4")
                             .arg(a.contactId, -13)
                             .arg(a.attached)
                             .arg(a.size)
                             .arg(a.path);
            }
        } else {
            for (const auto &c : store->auxCommands()) {
                QJsonArray toolbars, menus;
                for (int t : c.toolbars)
                    toolbars.append(t);
                for (int m : c.menus)
                    menus.append(m);
                rows.append(QJsonObject{{QStringLiteral("name"), c.name},
                                        {QStringLiteral("command"), c.command},
                                        {QStringLiteral("folder"), c.folder},
                                        {QStringLiteral("caption"), c.caption},
                                        {QStringLiteral("tooltip"), c.tooltip},
                                        {QStringLiteral("icon"), c.icon},
                                        {QStringLiteral("largeIcon"), c.largeIcon},
                                        {QStringLiteral("flags"), c.flags},
                                        {QStringLiteral("toolbars"), toolbars},
                                        {QStringLiteral("menus"), menus}});
                auto list = [](const QList<int> &l) {
                    QStringList s;
                    for (int i : l)
                        s << QString::number(i);
                    return s.isEmpty() ? QStringLiteral("-") : s.join(QLatin1Char(','));
                };
                lines << QStringLiteral("%1  toolbars %2  menus %3  %4")
                             .arg(c.name, list(c.toolbars), list(c.menus), c.command);
            }
        }
    } catch (const StoreError &e) {
        return failure(QString::fromUtf8(e.what()));
    }
    if (json)
        out() << QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Indented));
    else
        for (const auto &l : lines)
            out() << l << '\n';
    out().flush();
    return 0;
}

} // namespace

int run(const QStringList &arguments)
{
    QStringList args = arguments;
    if (args.isEmpty())
        return usage(QStringLiteral("no command given"));
    const QString command = args.takeFirst();
    try {
        if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
            command == QLatin1String("help")) {
            out() << usageText;
            return 0;
        }
        if (command == QLatin1String("create"))
            return create(args);
        if (command == QLatin1String("serve"))
            return serve(args);
        if (command == QLatin1String("ctl"))
            return ctl(args);
        if (command == QLatin1String("show"))
            return show(args);
        // Opened from a file manager: just the file.
        if (args.isEmpty() && !command.startsWith(QLatin1String("-")) &&
            (QFileInfo(command).isFile() || command.endsWith(QLatin1String(".cmdb"))))
            return serve({command});
        return usage(QStringLiteral("unknown command \"%1\"").arg(command));
    } catch (const UsageError &e) {
        return usage(e.message);
    }
}

} // namespace cmhost
