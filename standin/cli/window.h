// `cmhost serve` with its main window: when there is one, and how File > Open
// hands the contact manager over to another database.
#pragma once

#include "model/host.h"

#include <QStringList>

#include <memory>

class QWidget;

namespace cmhost {

// What a contact manager opened from the window is served with.
struct ServeSettings {
    QString appFolder;
    int closeTimeoutSeconds = 5;
    QString program; // cmhost itself ("": this executable)
};

// The database the window showed last, where it still exists; "" otherwise.
QString lastWindowDatabase();

// The main window over `host`, shown. File > Open closes this contact
// manager as its user would (the close request) and starts `cmhost serve` on
// the other file with the same settings.
std::unique_ptr<QWidget> showWindow(const std::shared_ptr<Host> &host, const ServeSettings &settings);

} // namespace cmhost
