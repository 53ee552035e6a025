// Quorvane: records history entries into the database open in the running
// contact manager.
#include "app/Module1.h"
#ifdef _WIN32
#include "automation/com/transport.h"
#else
#include "automation/dbus/transport.h"
#endif
#include "platform/qtservices.h"
#include "texts/maker.h"
#include "ui/main/mainwindowwidget.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf16(maker::title));
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                            .arg(maker::versionMajor)
                                            .arg(maker::versionMinor)
                                            .arg(maker::versionRevision));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quorvane.png")));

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
