#include "cli/window.h"

#include "window/mainwindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QProcess>

namespace cmhost {

QString lastWindowDatabase()
{
    return MainWindow::lastDatabase();
}

std::unique_ptr<QWidget> showWindow(const std::shared_ptr<Host> &host, const ServeSettings &settings)
{
    // The contact manager ends when its close is over, not when its window
    // goes (programs may still be letting go of it then).
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("cmhost"), QIcon(QStringLiteral(":/cmhost/cmhost.png"))));
    auto window = std::make_unique<MainWindow>(host);
    window->openAnother = [host, settings](const QString &path) {
        // This contact manager closes first: it gives up its bus name at
        // once, so the new one can take it.
        host->requestClose(CloseReason::User);
        const QString program =
            settings.program.isEmpty() ? QCoreApplication::applicationFilePath() : settings.program;
        QProcess::startDetached(program, {QStringLiteral("serve"), path, QStringLiteral("--app-folder"),
                                          settings.appFolder, QStringLiteral("--close-timeout"),
                                          QString::number(settings.closeTimeoutSeconds)});
    };
    window->show();
    return window;
}

} // namespace cmhost
