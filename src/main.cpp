// Quorvane: records history entries into the database open in the running
// contact manager.
#include "app/Module1.h"
#include "app/commandline.h"
#ifdef _WIN32
#include "automation/com/transport.h"
#else
#include "automation/dbus/transport.h"
#endif
#include "cmdline/display.h"
#include "platform/qtservices.h"
#include "texts/maker.h"
#include "ui/accessible.h"
#include "ui/main/mainwindowwidget.h"

#include <QApplication>

#include <cstdio>
#include <optional>

namespace {

int print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    return std::fflush(stream);
}

} // namespace

int main(int argc, char *argv[])
{
    // The command line is read before Qt's GUI starts: --help, --version and
    // a refused option need no display.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const app::CommandLine commandLine = app::readCommandLine(args);
    if (commandLine.action != app::CommandLine::Action::Run) {
        print(commandLine.action == app::CommandLine::Action::Refused ? stderr : stdout, commandLine.text);
        return commandLine.exitCode;
    }
#ifndef _WIN32
    if (cmdline::namedDisplay().isEmpty()) {
        print(stderr, app::noDisplayMessage());
        return 1;
    }
#endif

    std::optional<cmdline::DisplayGuard> guard(std::in_place, QStringLiteral("quorvane"),
                                               QStringLiteral("start it in a desktop session"));
    QApplication app(argc, argv);
    guard.reset();
    QApplication::setApplicationName(QString::fromUtf16(maker::title));
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                            .arg(maker::versionMajor)
                                            .arg(maker::versionMinor)
                                            .arg(maker::versionRevision));
    // The icon the desktop's theme has for the program (installed with it),
    // else its own.
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("quorvane"), QIcon(QStringLiteral(":/quorvane.png"))));

    ui::installAccessibleLists();

    platform::QtServices services;
    automation::ObjectFactory factory;
#ifdef _WIN32
    // COM: QApplication has put this thread in a single-threaded apartment.
    automation::com::registerTransport(factory);
#else
    automation::dbus::registerTransport(factory);
#endif

    app::Module1 module(factory, services.services);
    module.showMainForm = ui::showMainForm;
    module.start();
    return app.exec();
}
