/*
 * Puts the host on the session bus and runs its shutdown. Control slots pass through asOwnUser(),
 * which checks the caller before it touches the host and sends the reply itself. Closing starts in
 * beginClose(), which stops new work and asks programs to finish; acknowledgements, released
 * objects and departed clients then lead to checkClosed(), which emits finished() once no
 * registered program is waited for, or else the deadline does. The maps of registrations and
 * acknowledgements are keyed by bus client and must change together.
 */
#include "service/service.h"

#include "model/errors.h"
#include "model/progids.h"

#include "automation/dbus/protocol.h"
#include "automation/dbus/transport.h"
#include "automation/qt/convert.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cmhost {

using namespace automation;

Service::Service(std::shared_ptr<Host> host, const QDBusConnection &bus, int closeTimeoutMs, QObject *parent)
    : QObject(parent), host_(std::move(host)), bus_(bus), watcher_(new QDBusServiceWatcher(this))
{
    registerProgIds(host_, factory_);
    exporter_ = new dbus::ObjectExporter(bus_, factory_, this);
    watcher_->setConnection(bus_);
    watcher_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, &Service::clientGone);
    // Both signals can mean that the last object a closing service waited for is gone, so the
    // condition is tested again.
    connect(exporter_, &dbus::ObjectExporter::objectsReleased, this, [this] { checkClosed(); });
    connect(exporter_, &dbus::ObjectExporter::clientLeft, this, [this] { checkClosed(); });
    deadline_.setSingleShot(true);
    deadline_.setInterval(closeTimeoutMs);
    // The way out when a program never acknowledges or keeps its objects: the service finishes
    // without it.
    connect(&deadline_, &QTimer::timeout, this, [this] {
        finished_ = true;
        emit finished();
    });
    host_->onClose = [this](CloseReason reason) { beginClose(reason); };
    // Five times a second, the timer looks at the bus connection and, while that holds, lets the
    // host exchange changes with other desktops.
    others_.setInterval(200);
    connect(&others_, &QTimer::timeout, this, [this] {
        // Without started_, a service that never reached the bus would be taken for one whose
        // session ended.
        if (started_ && !bus_.isConnected())
            sessionEnded();
        else
            host_->pollOthers();
    });
    others_.start();
    // Each program's calls, and the end of its run, for its recording.
    exporter_->callerHook = [this](const dbus::ObjectExporter::Owner *owner) {
        // No owner means that no program's call is in progress, so later writes are not put down
        // to the last caller.
        if (!owner) {
            host_->setCaller(nullptr);
            return;
        }
        const Caller caller{owner->client, owner->channel};
        host_->setCaller(&caller);
    };
    connect(exporter_, &dbus::ObjectExporter::ownerEnded, this,
            [this](const QString &client, quint32 channel) {
                host_->callerEnded(Caller{client, channel});
            });
    host_->programOf = [this](const QString &client) { return programOf(client); };
}

// The name of the program behind a client on the bus: its executable's name,
// as the kernel gives it for the process the bus names.
QString Service::programOf(const QString &client) const
{
    const auto pid = bus_.interface()->servicePid(client);
    // The client may have left the bus already; its bus name then stands in for the program's
    // name.
    if (!pid.isValid())
        return client;
    // The link cannot be read for some processes, such as another user's; the target is then empty
    // and the kernel's short name is tried below, which is cut to 15 characters.
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid.value())).symLinkTarget();
    if (!exe.isEmpty())
        return QFileInfo(exe).fileName();
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid.value()));
    if (comm.open(QIODevice::ReadOnly))
        return QString::fromLocal8Bit(comm.readAll().trimmed());
    return client;
}

Service::~Service()
{
    // These functions capture this service, while the host is shared and can outlive it: left in
    // place, they would be called on a destroyed object.
    host_->onClose = nullptr;
    host_->programOf = nullptr;
    exporter_->callerHook = nullptr;
    // Not owned any more when beginClose() has given the name up.
    if (nameOwned_)
        bus_.unregisterService(QString::fromLatin1(dbus::serviceName));
    bus_.unregisterObject(QString::fromLatin1(dbus::protocol::controlPath));
}

// Registers the objects first and takes the bus name last, so that a program which sees the name
// also finds the objects behind it. On failure the reason is in `error`, which must not be null.
bool Service::start(QString *error)
{
    if (!bus_.isConnected()) {
        *error = QStringLiteral("cannot connect to the session bus");
        return false;
    }
    if (!exporter_->start() || !bus_.registerObject(QString::fromLatin1(dbus::protocol::controlPath), this,
                                                    QDBusConnection::ExportScriptableSlots |
                                                        QDBusConnection::ExportScriptableSignals)) {
        *error = QStringLiteral("cannot register the objects on the bus");
        return false;
    }
    // Refused outright (no queueing) when another instance owns the name.
    auto *iface = bus_.interface();
    const auto reply = iface->registerService(QString::fromLatin1(dbus::serviceName),
                                              QDBusConnectionInterface::DontQueueService,
                                              QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        *error = QStringLiteral("another contact manager is already running (the bus name %1 is owned)")
                     .arg(QLatin1String(dbus::serviceName));
        // An invalid reply means the request itself failed; a valid one with another value means
        // the name is taken.
        if (!reply.isValid())
            *error = QStringLiteral("cannot take the bus name %1: %2")
                         .arg(QLatin1String(dbus::serviceName), reply.error().message());
        return false;
    }
    nameOwned_ = true;
    // From here on, a lost connection counts as the end of the session.
    started_ = true;
    return true;
}

// Runs `what` for a bus call only after the caller is checked, and turns its result or exception
// into the reply. The check may answer after the slot has returned, so what the slots' functions
// need is captured by value.
QVariant Service::asOwnUser(std::function<QVariant(const QString &caller)> what)
{
    // Called in this process (its window, a test): nobody to check or answer.
    if (!calledFromDBus())
        return what(QString());
    // Copied now, since the message and connection of a call are there only while its slot runs.
    const QDBusMessage call = message();
    // Qt then sends no reply of its own, and the value the slot returns is ignored for a bus call.
    setDelayedReply(true);
    exporter_->checkCaller(call, connection(), [this, call, what = std::move(what)](bool own) {
        QDBusMessage reply;
        try {
            if (!own) {
                reply = dbus::ObjectExporter::refused(call);
            } else {
                const QVariant result = what(call.service());
                // An invalid result stands for a slot that returns nothing: the reply goes out
                // without arguments.
                reply = result.isValid() ? call.createReply(result) : call.createReply();
            }
        } catch (const StoreError &e) {
            reply = dbus::protocol::errorReply(
                call, AutomationError(hosterr::DatabaseError, us(QString::fromUtf8(e.what()))));
        } catch (...) {
            // Nothing may escape into the event loop, and the caller would otherwise wait for a
            // reply until it times out.
            reply = dbus::protocol::errorReply(call, dbus::protocol::failureOf(std::current_exception()));
        }
        bus_.send(reply);
    });
    return QVariant();
}

int Service::Register(int)
{
    return asOwnUser([this](const QString &client) {
               // 0 tells the program that it came too late: it is not registered, so the close
               // does not wait for it.
               if (closing_)
                   return 0;
               // Registering twice gives the same number, so one Unregister() is enough to undo
               // both.
               if (auto it = registrations_.find(client); it != registrations_.end())
                   return *it;
               watcher_->addWatchedService(client);
               const int number = nextRegistration_++;
               registrations_.insert(client, number);
               return number;
           })
        .toInt();
}

void Service::Unregister()
{
    asOwnUser([this](const QString &client) {
        watcher_->removeWatchedService(client);
        registrations_.remove(client);
        acknowledged_.remove(client);
        // During a close, this program may have been the last one waited for.
        checkClosed();
        return QVariant();
    });
}

void Service::AcknowledgeClose()
{
    asOwnUser([this](const QString &client) {
        // An acknowledgement before the close request is dropped; otherwise it would count for a
        // close the program has not heard of.
        if (closing_) {
            acknowledged_.insert(client);
            checkClosed();
        }
        return QVariant();
    });
}

int Service::Ping()
{
    return asOwnUser([](const QString &) { return 1; }).toInt();
}

void Service::SetCurrent(const QString &id)
{
    asOwnUser([this, id](const QString &) {
        host_->setCurrent(id);
        return QVariant();
    });
}

void Service::SetLookup(const QStringList &ids)
{
    asOwnUser([this, ids](const QString &) {
        host_->setLookup(std::vector<QString>(ids.begin(), ids.end()));
        return QVariant();
    });
}

void Service::LookupAll()
{
    asOwnUser([this](const QString &) {
        host_->lookupAll();
        return QVariant();
    });
}

void Service::SetViewType(int type)
{
    asOwnUser([this, type](const QString &) {
        // Tested before the cast, which would turn 32768 into -32768.
        if (type < -32768 || type > 32767)
            raise(hosterr::BadValue, u"The view type must be a 16-bit number.");
        host_->setViewType(std::int16_t(type));
        return QVariant();
    });
}

void Service::Lock(const QString &id)
{
    asOwnUser([this, id](const QString &) {
        host_->lockAsOtherUser(id);
        return QVariant();
    });
}

void Service::Unlock(const QString &id)
{
    asOwnUser([this, id](const QString &) {
        host_->unlockOtherUser(id);
        return QVariant();
    });
}

void Service::Close()
{
    asOwnUser([this](const QString &) {
        beginClose(CloseReason::User);
        return QVariant();
    });
}

void Service::Fail(const QString &member, int number, const QString &description)
{
    asOwnUser([this, member, number, description](const QString &) {
        // Tested at the call, after the caller check, so a refusal reaches the program as an error
        // reply.
        if (!failuresAllowed_)
            raise(err::AccessDenied, u"This contact manager does not set up failures: start it with "
                                     u"--allow-failures for that.");
        host_->failNext(member, number, description);
        return QVariant();
    });
}

QString Service::Status()
{
    return asOwnUser([this](const QString &) { return QVariant(status()); }).toString();
}

QString Service::status() const
{
    QJsonObject o;
    // Null in the JSON, not an empty text, says that no database is open; "current" does the same
    // for no contact.
    o.insert(QStringLiteral("database"), host_->isOpen() ? QJsonValue(host_->store()->path()) : QJsonValue());
    o.insert(QStringLiteral("user"), host_->userId());
    const auto current = host_->currentContact();
    o.insert(QStringLiteral("current"), current ? QJsonValue(*current) : QJsonValue());
    QJsonArray lookup;
    for (const auto &id : host_->lookup().ids)
        lookup.append(id);
    o.insert(QStringLiteral("lookup"), lookup);
    o.insert(QStringLiteral("viewType"), host_->viewType());
    QJsonArray locked;
    for (const auto &id : host_->lockedContacts())
        locked.append(id);
    o.insert(QStringLiteral("locked"), locked);
    o.insert(QStringLiteral("appFolder"), host_->appFolder());
    o.insert(QStringLiteral("registeredPrograms"), registrations_.size());
    o.insert(QStringLiteral("objects"), exporter_->objectCount());
    o.insert(QStringLiteral("channels"), exporter_->channelCount());
    o.insert(QStringLiteral("closing"), closing_);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

void Service::beginClose(CloseReason reason)
{
    // A second request, from the user or a command, neither repeats the signal nor restarts the
    // deadline.
    if (closing_)
        return;
    closing_ = true;
    // Comes before the signal, so that programs reacting to it find the service already closed to
    // new work.
    exporter_->setAccepting(false);
    // The name goes at once, so that a new instance can start (a restart)
    // while the programs still holding objects finish with this one.
    if (nameOwned_) {
        bus_.unregisterService(QString::fromLatin1(dbus::serviceName));
        nameOwned_ = false;
    }
    emit CloseRequested(int(reason));
    deadline_.start();
    // Checked from the event loop: a Command call's reply goes out first.
    QTimer::singleShot(0, this, &Service::checkClosed);
}

// A program that crashed or quit is treated as if it had unregistered, so it cannot hold up a
// close.
void Service::clientGone(const QString &client)
{
    watcher_->removeWatchedService(client);
    registrations_.remove(client);
    acknowledged_.remove(client);
    checkClosed();
}

void Service::sessionEnded()
{
    // The timer or a second notice must not begin this again.
    if (sessionEnded_)
        return;
    sessionEnded_ = true;
    others_.stop();
    // Its programs can neither hear the close request nor acknowledge it
    // (their bus went too): nothing waits for them. Their channels end with
    // this process, the database connection closes, its locks go with it.
    registrations_.clear();
    acknowledged_.clear();
    // Must come before checkClosed(), which returns at once unless a close has begun; with no
    // registrations left, it need not wait for the deadline.
    host_->requestClose(CloseReason::User);
    checkClosed();
}

void Service::checkClosed()
{
    if (!closing_ || finished_)
        return;
    // A registered program must have acknowledged and hold no objects. With two programs that both
    // acknowledged, one still holding 1 object keeps the service open. With none registered the
    // loop passes at once, whoever else holds objects.
    for (auto it = registrations_.cbegin(); it != registrations_.cend(); ++it)
        if (!acknowledged_.contains(it.key()) || exporter_->objectCount(it.key()) > 0)
            return;
    // Set before the signal, so that a call arriving from its receivers returns above; the stopped
    // timer cannot emit finished() a second time.
    finished_ = true;
    deadline_.stop();
    emit finished();
}

} // namespace cmhost
