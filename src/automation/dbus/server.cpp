/*
 * Answers D-Bus callers from one table that pairs a numbered object with the client or channel
 * holding it. A bus message enters at handleMessage and goes on to dispatch: Create and
 * OpenChannel wait for checkCaller to learn the sender's user, while Invoke and Release go
 * straight to the table, where the owner must match. The work is done by createFor, invokeFor and
 * releaseFor, which take an Owner instead of a message, so bus and channel calls share the table,
 * its numbers and the per-client counts. Failures travel as exceptions until answer or
 * handleMessage turns them into error replies.
 */
#include "automation/dbus/server.h"

#include "automation/dbus/channelhost.h"
#include "automation/error.h"
#include "automation/qt/convert.h"

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>

#include <unistd.h>

namespace automation::dbus {

using namespace protocol;

ObjectExporter::ObjectExporter(const QDBusConnection &bus, const ObjectFactory &factory, QObject *parent)
    : QDBusVirtualObject(parent), bus_(bus), factory_(factory), watcher_(new QDBusServiceWatcher(this))
{
    watcher_->setConnection(bus_);
    watcher_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    // The signals come last, so that their listeners find the client's objects already out of the
    // table and its count gone.
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString &client) {
        ownUser_.remove(client);
        releaseClient(client);
        closeChannels(client);
        emit clientLeft(client);
        emit ownerEnded(client, 0);
    });
}

ObjectExporter::~ObjectExporter()
{
    // After a failed registration the path may belong to another handler on this connection, which
    // unregistering would remove.
    if (registered_)
        bus_.unregisterObject(QString::fromLatin1(objectsPath), QDBusConnection::UnregisterTree);
}

bool ObjectExporter::start()
{
    // SubPath brings calls on every path below objectsPath here too, so objects need no
    // registration of their own and dispatch reads the number from the path.
    registered_ =
        bus_.registerVirtualObject(QString::fromLatin1(objectsPath), this, QDBusConnection::SubPath);
    return registered_;
}

// ------------------------------------------------------------------ the objects

int ObjectExporter::objectCount(const QString &client) const
{
    return perClient_.value(client);
}

void ObjectExporter::watch(const QString &client)
{
    // A key in perClient_ also marks the client as watched, so it stays at a count of 0 when the
    // client holds nothing. releaseClient drops the key and the watch together.
    if (perClient_.contains(client))
        return;
    watcher_->addWatchedService(client);
    perClient_.insert(client, 0);
}

namespace {

// The next number from `next` on that is not 0 (no object, and the bus itself
// as an owner's channel) and not in use: a number comes back only once what
// it named is gone, whatever the count of numbers handed out before.
template <typename Map> std::uint32_t freeNumber(std::uint32_t &next, const Map &inUse)
{
    // Unsigned arithmetic does the wrapping: with next at 4294967295 that number is given out and
    // next becomes 0; the following call steps over 0 and gives 1, or 2 if 1 is still in use.
    for (;;) {
        const std::uint32_t n = next++;
        if (n != 0 && !inUse.contains(n))
            return n;
    }
}

} // namespace

void ObjectExporter::startNumbersAt(std::uint32_t next)
{
    nextId_ = next;
    nextChannel_ = next;
}

// An object exported twice gets two numbers, each counted and released by itself; the object lives
// until its last holder lets go.
std::uint32_t ObjectExporter::exportObject(const std::shared_ptr<Dispatch> &object, const Owner &owner)
{
    // The count covers the client's bus and channel objects together, as it is kept by client name
    // alone. A client holding 65535 may get one more; at 65536 the export fails before anything is
    // changed.
    if (perClient_.value(owner.client) >= maxObjectsPerClient)
        raise(err::OutOfMemory, us(QStringLiteral("Too many objects: a program may hold %1 at once; release "
                                                  "those it no longer needs.")
                                       .arg(maxObjectsPerClient)));
    watch(owner.client);
    const std::uint32_t id = freeNumber(nextId_, objects_);
    if (!objects_.try_emplace(id, Entry{object, owner}).second)
        raise(err::Unexpected, u"An object number is in use twice.");
    // Counted only once the entry is in place, so a failure above leaves the count in step with
    // the table.
    ++perClient_[owner.client];
    return id;
}

// An unknown number and one held by another owner fail alike. The pointer returned is a share of
// its own, so the object outlasts a release of its entry while the caller still uses it.
std::shared_ptr<Dispatch> ObjectExporter::lookup(std::uint32_t id, const Owner &owner) const
{
    auto it = objects_.find(id);
    if (it == objects_.end() || !(it->second.owner == owner))
        raise(err::Disconnected);
    return it->second.object;
}

void ObjectExporter::release(const QList<std::uint32_t> &ids, const Owner &owner)
{
    if (ids.isEmpty())
        return;
    // Destroyed after the table is consistent again: a destructor may do anything.
    std::vector<std::shared_ptr<Dispatch>> gone;
    for (std::uint32_t id : ids) {
        auto it = objects_.find(id);
        // A number listed twice finds no entry the second time, so ids 5, 5, 9 lower the count by
        // two, not three. Numbers of other owners are passed over without an error.
        if (it == objects_.end() || !(it->second.owner == owner))
            continue;
        gone.push_back(std::move(it->second.object));
        objects_.erase(it);
        --perClient_[owner.client];
    }
    // Emptied here rather than at the end of the scope, so the table's shares are gone before
    // listeners hear of the release. The signal is sent even if no number in the list matched.
    gone.clear();
    emit objectsReleased(owner.client);
}

void ObjectExporter::releaseWhere(const std::function<bool(const Owner &)> &which)
{
    std::vector<std::shared_ptr<Dispatch>> gone;
    for (auto it = objects_.begin(); it != objects_.end();) {
        if (which(it->second.owner)) {
            // releaseClient has removed the count by now. Using operator[] would put the key back,
            // and watch would then take the client for a watched one.
            if (auto count = perClient_.find(it->second.owner.client); count != perClient_.end())
                --*count;
            // Kept until the function returns: a destructor that came back to the exporter in the
            // middle of the walk could change objects_ and invalidate the iterator.
            gone.push_back(std::move(it->second.object));
            it = objects_.erase(it);
        } else {
            ++it;
        }
    }
}

void ObjectExporter::releaseClient(const QString &client)
{
    watcher_->removeWatchedService(client);
    perClient_.remove(client);
    // Compares the client only, so objects made over its channels go as well, whether or not those
    // channels are still open.
    releaseWhere([&](const Owner &owner) { return owner.client == client; });
}

void ObjectExporter::closeChannels(const QString &client)
{
    // Collected first, because channelClosed erases from channels_ and would invalidate the loop
    // above if shutting down led to it during the walk.
    std::vector<ChannelHost *> closing;
    for (const auto &[number, channel] : channels_)
        if (channel->client() == client)
            closing.push_back(channel);
    for (ChannelHost *channel : closing)
        channel->shutDown();
}

void ObjectExporter::channelClosed(const ChannelHost &channel)
{
    channels_.erase(channel.number());
    // Client and channel must both match, so what the client holds over the bus (channel 0) or
    // over its other channels stays.
    const Owner gone{channel.client(), channel.number()};
    releaseWhere([&](const Owner &owner) { return owner == gone; });
    emit objectsReleased(channel.client());
    emit ownerEnded(gone.client, gone.channel);
}

// ------------------------------------------------------------------ what calls ask

std::uint32_t ObjectExporter::createFor(const Owner &owner, const QString &progId)
{
    // Tested when the object is about to be made, so a Create that was waiting for the user check
    // when accepting was turned off fails too.
    if (!accepting_)
        raise(err::CannotCreateObject);
    Object object = factory_.create(us(progId));
    return exportObject(object.ptr(), owner);
}

QByteArray ObjectExporter::invokeFor(const Owner &owner, std::uint32_t id, CallForm form, Reader payload)
{
    // Measured before anything is read, so a call that is too large does not release its listed
    // ids either. Exactly 16777216 bytes still pass.
    if (payload.size() > std::size_t(maxPayloadBytes))
        raise(err::OutOfMemory, us(QStringLiteral("The call is too large: %1 bytes of arguments, at most %2.")
                                       .arg(payload.size())
                                       .arg(maxPayloadBytes)));
    // The ids come first in the payload and must be read first. They stay released even if the
    // call then fails, and a call that lists its own target fails in lookup. Releasing first also
    // makes room under the limit for objects the reply hands out.
    release(payload.ids(), owner);
    auto object = lookup(id, owner);
    // By-reference arguments point into this storage, so it must live until writeReply has read
    // their final values.
    RefStorage refs;
    // Object arguments go through the same owner check as the target: a caller can pass only
    // objects it holds itself.
    const IdToObject toObject = [&](std::uint32_t i) { return lookup(i, owner); };
    CallRequest call = readCall(payload, form, refs, toObject);
    // Gives the hook its closing null on a normal return and on a raise alike. Declared after the
    // target and the arguments, it ends before they are let go, and it still covers the writing of
    // the reply.
    struct CallerScope {
        const std::function<void(const Owner *)> &hook;
        CallerScope(const std::function<void(const Owner *)> &h, const Owner &owner) : hook(h)
        {
            if (hook)
                hook(&owner);
        }
        ~CallerScope()
        {
            if (hook)
                hook(nullptr);
        }
    } scope(callerHook, owner);
    // What the object raises is the call's failure (see failureOf).
    Variant result;
    switch (form) {
    case CallForm::Invoke:
        result = object->invoke(call.member, call.kind, call.args);
        break;
    case CallForm::InvokeId:
        result = object->invokeId(call.dispId, call.args);
        break;
    case CallForm::InvokeVia:
        result = object->invokeOnProperty(call.property, call.member, call.kind, call.args);
        break;
    }
    // Objects in the result or in the arguments written back become new exports of the same owner
    // here, so this step can fail on the object limit although the call itself succeeded.
    QByteArray reply = writeReply(std::move(result), call.args,
                                  [&](const std::shared_ptr<Dispatch> &o) { return exportObject(o, owner); });
    if (reply.size() > maxReplyBytes)
        raise(err::OutOfMemory, us(QStringLiteral("The reply is too large: %1 bytes, at most %2.")
                                       .arg(reply.size())
                                       .arg(maxReplyBytes)));
    return reply;
}

void ObjectExporter::releaseFor(const Owner &owner, Reader payload)
{
    // Release has no reply to carry a failure. The whole list is read before the first object
    // goes, so a malformed one releases nothing.
    try {
        release(payload.ids(), owner);
    } catch (const AutomationError &) {
    }
}

// ------------------------------------------------------------------ the session bus

QString ObjectExporter::introspect(const QString &) const
{
    // Calls never need it; tools get a short description of the one interface.
    return QStringLiteral("  <interface name=\"%1\">\n"
                          "    <method name=\"%2\"><arg type=\"s\" direction=\"in\"/>"
                          "<arg type=\"o\" direction=\"out\"/></method>\n"
                          "    <method name=\"%3\"><arg type=\"h\" direction=\"out\"/></method>\n"
                          "  </interface>\n")
        .arg(QLatin1String(objectInterface), QLatin1String(createMethod), QLatin1String(openChannelMethod));
}

namespace {

// Sends the error reply (its number in the body) for whatever a call raised.
void sendFailure(const QDBusConnection &connection, const QDBusMessage &call,
                 std::exception_ptr thrown) noexcept
{
    if (!call.isReplyRequired())
        return;
    // The function is noexcept, so an exception leaving it would end the process.
    try {
        connection.send(errorReply(call, failureOf(std::move(thrown))));
    } catch (...) {
        // Not even an error reply can be made now: no memory is left.
    }
}

// Answers a call on the session bus with what `build` makes, or with the error
// reply for whatever `build` raises, running out of memory among it: nothing
// escapes into the event loop. A reply that cannot be sent has an error
// reply sent in its place.
template <typename F>
void answer(const QDBusConnection &connection, const QDBusMessage &call, F &&build) noexcept
{
    try {
        // A false from send is raised inside this same try, so it reaches the handler below and
        // the caller gets an error instead of waiting for its timeout.
        if (connection.send(build()))
            return;
        raise(err::Unexpected, u"The reply could not be sent.");
    } catch (...) {
        sendFailure(connection, call, std::current_exception());
    }
}

} // namespace

QDBusMessage ObjectExporter::refused(const QDBusMessage &call)
{
    return errorReply(call,
                      AutomationError(err::AccessDenied, u"Only the contact manager's own user may call it."),
                      QDBusError::errorString(QDBusError::AccessDenied));
}

bool ObjectExporter::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    // Catches what is raised outside answer, such as wrong arguments to Create. The result is then
    // true, since the error has been sent; false would have Qt answer that the method is unknown.
    try {
        return dispatch(message, connection);
    } catch (...) {
        sendFailure(connection, message, std::current_exception());
        return true;
    }
}

bool ObjectExporter::dispatch(const QDBusMessage &message, const QDBusConnection &connection)
{
    const QString member = message.member();
    const QString path = message.path();
    if (path == QLatin1String(objectsPath)) {
        if (member == QLatin1String(createMethod)) {
            handleCreate(message, connection);
            return true;
        }
        if (member == QLatin1String(releaseMethod)) {
            const QVariantList args = message.arguments();
            // Arguments of another shape are ignored, yet the message counts as handled, as no
            // reply is expected.
            if (args.size() == 1 && args.at(0).metaType() == QMetaType::fromType<QByteArray>()) {
                const QByteArray payload = args.at(0).toByteArray();
                // Reader keeps pointers into the byte array, so payload has to be a named variable
                // that outlives it. The owner has channel 0, so a release over the bus leaves
                // objects held by the client's channels alone.
                releaseFor(Owner{message.service()}, Reader(payload));
            }
            return true;
        }
        // With channels turned off this falls through to false, and the caller sees an unknown
        // method.
        if (member == QLatin1String(openChannelMethod) && channelsOffered_) {
            handleOpenChannel(message, connection);
            return true;
        }
        return false;
    }
    const std::uint32_t id = objectId(path);
    if (id == 0)
        return false;
    if (CallForm form; callFormOf(member.toStdString(), &form)) {
        handleInvoke(id, form, message, connection);
        return true;
    }
    return false;
}

void ObjectExporter::checkCaller(const QDBusMessage &message, const QDBusConnection &connection,
                                 std::function<void(bool)> then)
{
    const QString client = message.service();
    // For a known client `then` runs before this function returns, otherwise later from the event
    // loop. Callers must therefore finish their preparations, such as marking the reply as
    // delayed, before they call.
    if (ownUser_.contains(client)) {
        then(true);
        return;
    }
    // Asked without blocking: the event loop goes on serving the others.
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixUser"));
    ask << client;
    auto *pending = new QDBusPendingCallWatcher(connection.asyncCall(ask), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, client, then = std::move(then)](QDBusPendingCallWatcher *call) {
                call->deleteLater();
                const QDBusPendingReply<uint> reply = *call;
                // A failed query, as when the client has already left the bus, counts as another
                // user. Only a yes is remembered, so a refused client is asked about again on its
                // next call.
                const bool own = !reply.isError() && reply.value() == ::geteuid();
                if (own) {
                    ownUser_.insert(client);
                    watch(client); // forgotten when it leaves
                }
                then(own);
            });
}

void ObjectExporter::handleCreate(const QDBusMessage &message, const QDBusConnection &connection)
{
    const QVariantList args = message.arguments();
    if (args.size() != 1 || args.at(0).metaType() != QMetaType::fromType<QString>())
        raise(err::BadParamCount);
    message.setDelayedReply(true);
    // The message and connection are captured by value, because this may run after the handler has
    // returned. The inner lambda may capture by reference, as answer runs it at once.
    checkCaller(message, connection, [this, message, connection, progId = args.at(0).toString()](bool own) {
        answer(connection, message, [&] {
            if (!own)
                return refused(message);
            const std::uint32_t id = createFor(Owner{message.service()}, progId);
            return message.createReply(QVariant::fromValue(QDBusObjectPath(objectPath(id))));
        });
    });
}

void ObjectExporter::handleOpenChannel(const QDBusMessage &message, const QDBusConnection &connection)
{
    message.setDelayedReply(true);
    checkCaller(message, connection, [this, message, connection](bool own) {
        answer(connection, message, [&] {
            if (!own)
                return refused(message);
            if (!accepting_)
                raise(err::CannotCreateObject);
            int peer = -1;
            // Never 0, which in an Owner stands for the bus itself.
            const std::uint32_t number = freeNumber(nextChannel_, channels_);
            ChannelHost *channel = ChannelHost::make(*this, message.service(), number, &peer);
            if (!channel)
                return errorReply(message, AutomationError(err::OutOfMemory, u"No channel can be made now."),
                                  QDBusError::errorString(QDBusError::LimitsExceeded));
            // The reply holds a duplicate of the descriptor.
            const QDBusUnixFileDescriptor handed(peer);
            ::close(peer);
            if (!channels_.try_emplace(number, channel).second) {
                delete channel; // nothing made over it yet
                raise(err::Unexpected, u"A channel number is in use twice.");
            }
            // The watch is what gets the channel closed when its client leaves, even if the client
            // never makes an object. Repeating it for a watched client does nothing.
            watch(message.service());
            return message.createReply(QVariant::fromValue(handed));
        });
    });
}

void ObjectExporter::handleInvoke(std::uint32_t id, CallForm form, const QDBusMessage &message,
                                  const QDBusConnection &connection)
{
    // The user is not asked about here: the entry's owner must be this sender, and Create over the
    // bus has made that check before handing out an object.
    answer(connection, message, [&] {
        const QVariantList in = message.arguments();
        if (in.size() != 1 || in.at(0).metaType() != QMetaType::fromType<QByteArray>())
            raise(err::BadParamCount);
        const QByteArray payload = in.at(0).toByteArray();
        return message.createReply(QVariant(invokeFor(Owner{message.service()}, id, form, Reader(payload))));
    });
}

} // namespace automation::dbus
