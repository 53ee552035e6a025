// cmhost: the contact-manager stand-in (see docs/cmhost.md).
#include "cli/cli.h"
#include "cli/window.h"

#include <QApplication>

#include <memory>

int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // A GUI application only for serving with the window: every other
    // command, and serving without a display, needs none.
    std::unique_ptr<QCoreApplication> app;
    if (cmhost::servesWithWindow(args))
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cmhost"));
    args = QCoreApplication::arguments();
    args.removeFirst();
    return cmhost::run(args);
}
