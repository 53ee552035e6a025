// A person's desktop, for tests of several desktops on one database: a
// session bus of its own (a dbus-daemon this process starts, as a desktop
// session does), the contact manager serving the database on it with its
// window (offscreen under the tests), and the program recording through it
// in processes of their own.
#pragma once

#include "cmhost.h"
#include "recorderrun.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace testing {

class Desktop {
public:
    Desktop();
    // Stops the contact manager, then the session's bus.
    ~Desktop();
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;

    // Starts the session's bus, then `cmhost serve DATABASE` on it with
    // `options` (--user ID, --headless, ...). False with the reason in lastError.
    bool start(const QString &database, const QStringList &options = {});
    CmHost &host() { return host_; }
    const QString &busAddress() const { return address_; }
    // The process of the session's bus.
    qint64 busPid() const { return bus_.processId(); }

    // Starts the program recording on this desktop:
    // quorvane_recorder --folder FOLDER ARGS, its folder the contact manager's.
    std::unique_ptr<Recording> record(const QStringList &args);

    // Ends the desktop's session: its bus goes, as when its user logs out.
    void endSession();

    QString lastError;

private:
    QProcess bus_;
    QString address_;
    CmHost host_;
};

} // namespace testing
