// The running contact manager on the session bus: owns the well-known name,
// exports the automation objects, answers the event control's registrations,
// and carries out close requests (its user's, or a command's).
//
// Control interface (example.quorvane.ContactManager.Control at /control):
//   Register(i flags) -> i, Unregister(), AcknowledgeClose()   the event control
//   Ping() -> i                                                a trivial call
//   SetCurrent(s), SetLookup(as), LookupAll(), SetViewType(i),
//   Lock(s), Unlock(s), Close(), Fail(s, i, s), Status() -> s  what `cmhost ctl` does
//   signal CloseRequested(i reason)
// Only the contact manager's own user may call any of them (as its objects);
// Fail only where failures are allowed.
#pragma once

#include "model/host.h"

#include "automation/dbus/server.h"
#include "automation/factory.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QDBusServiceWatcher;

namespace cmhost {

class Service : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "example.quorvane.ContactManager.Control")
public:
    // `closeTimeoutMs`: how long a close waits for registered programs.
    Service(std::shared_ptr<Host> host, const QDBusConnection &bus, int closeTimeoutMs,
            QObject *parent = nullptr);
    ~Service() override;

    // Exports the objects and takes the well-known name. On failure returns
    // false with the reason in `error`.
    bool start(QString *error);

    // Starts closing: gives up the name, raises the close request to every
    // registered program, and finishes once each has acknowledged (and let go
    // of its objects) or left the bus, or the time is up.
    void beginClose(CloseReason reason);
    bool closing() const { return closing_; }

    // Whether `cmhost ctl fail` may set up the failure of a program's next
    // call (`serve --allow-failures`, for tests); refused unless allowed.
    void setFailuresAllowed(bool allowed) { failuresAllowed_ = allowed; }

signals:
    Q_SCRIPTABLE void CloseRequested(int reason);
    // Closing is over: the process may exit.
    void finished();

public slots:
    Q_SCRIPTABLE int Register(int flags);
    Q_SCRIPTABLE void Unregister();
    Q_SCRIPTABLE void AcknowledgeClose();
    Q_SCRIPTABLE int Ping();
    Q_SCRIPTABLE void SetCurrent(const QString &id);
    Q_SCRIPTABLE void SetLookup(const QStringList &ids);
    Q_SCRIPTABLE void LookupAll();
    Q_SCRIPTABLE void SetViewType(int type);
    Q_SCRIPTABLE void Lock(const QString &id);
    Q_SCRIPTABLE void Unlock(const QString &id);
    Q_SCRIPTABLE void Close();
    Q_SCRIPTABLE void Fail(const QString &member, int number, const QString &description);
    Q_SCRIPTABLE QString Status();

private:
    // Runs what a control call does, `what`, given the caller's bus name, for
    // the contact manager's own user only, as for its objects: once the bus
    // has said who sent the call (at once when known), the call is answered
    // with what `what` returns (nothing for an invalid QVariant) or with its
    // failure, with the number; a caller of another user is refused. Called
    // in this process, it runs `what` and returns its value.
    QVariant asOwnUser(std::function<QVariant(const QString &caller)> what);
    QString status() const;
    void clientGone(const QString &client);
    // The desktop session ended (the bus connection is lost): closes as its
    // user would, without waiting for programs that can no longer answer.
    void sessionEnded();
    void checkClosed();
    QString programOf(const QString &client) const;

    std::shared_ptr<Host> host_;
    QDBusConnection bus_;
    automation::ObjectFactory factory_;
    automation::dbus::ObjectExporter *exporter_;
    QDBusServiceWatcher *watcher_;
    QTimer deadline_;
    // Another desktop's changes to a shared database, looked for five times
    // a second (and this one's told as often); the bus connection is looked
    // at as often.
    QTimer others_;
    QHash<QString, int> registrations_;
    QSet<QString> acknowledged_;
    int nextRegistration_ = 1;
    bool closing_ = false;
    bool finished_ = false;
    bool nameOwned_ = false;
    bool started_ = false;
    bool sessionEnded_ = false;
    bool failuresAllowed_ = false;
};

} // namespace cmhost
