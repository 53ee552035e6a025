// cmhost: the contact-manager stand-in (see docs/cmhost.md).
#include "cli/cli.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cmhost"));
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return cmhost::run(args);
}
