// cmhost with disk faults: the contact manager as its users run it, on a
// database whose writes go through the fault VFS (faultvfs.h), or on a server
// whose sends may tear (faultnet.cpp). The faults are the CMHOST_FAULTS
// environment variable ("fail-write=N,disk-bytes=B") and the signals SIGUSR1
// (die in the middle of the next write, to the file or to the server) and
// SIGUSR2 (the next write to the file fails). Everything else is cmhost's own
// command line.
#include "faultvfs.h"

#include "cli/cli.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    std::string error;
    if (!faults::installFaultVfs(qEnvironmentVariable("CMHOST_FAULTS").toStdString(), &error)) {
        std::fprintf(stderr, "cmhost_faulty: %s\n", error.c_str());
        return 2;
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cmhost"));
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return cmhost::run(args);
}
