// cmhost: the contact-manager stand-in (`cmhost --help`, cmhost(1)).
#include "cli/cli.h"

#include "cmdline/display.h"

#include <QApplication>
#include <QFile>
#include <QStringConverter>

#include <cstdio>

#include <memory>

int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        // An argument that is not text in the system's encoding (a path with
        // bytes that are not UTF-8) would come back from Qt as another path:
        // cmhost would read or write a file the user did not name.
        const QByteArray raw(argv[i]);
        if (QFile::encodeName(QFile::decodeName(raw)) != raw) {
            std::fprintf(stderr,
                         "cmhost: argument %d is not valid text in the system's encoding (%s); "
                         "rename the file, or run cmhost in a locale that reads the name\n",
                         i, QStringConverter::nameForEncoding(QStringConverter::System));
            return 2;
        }
        args << QString::fromLocal8Bit(raw);
    }
    // A GUI application only for serving with the window: every other
    // command, and serving without a display, needs none.
    std::unique_ptr<QCoreApplication> app;
    if (cmhost::servesWithWindow(args)) {
        cmdline::DisplayGuard guard(QStringLiteral("cmhost"),
                                    QStringLiteral("`cmhost serve --headless` serves without the window"));
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("cmhost"));
    args = QCoreApplication::arguments();
    args.removeFirst();
    return cmhost::run(args);
}
