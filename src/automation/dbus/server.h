// The server side of automation over D-Bus: exports automation objects made
// by an ObjectFactory to the programs on a bus. Each object handed out
// (created by ProgID or returned by a call) belongs to the program it was
// handed to, and is released when that program releases it or leaves the
// bus. A program may ask for a private channel (see protocol.h); objects made
// over a channel belong to it as well and go when it closes.
#pragma once

#include "automation/dbus/protocol.h"
#include "automation/factory.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QHash>
#include <QSet>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

class QDBusServiceWatcher;

namespace automation::dbus {

class ChannelHost;

class ObjectExporter : public QDBusVirtualObject {
    Q_OBJECT
public:
    // `factory` makes the objects clients create by ProgID; it must outlive
    // the exporter.
    ObjectExporter(const QDBusConnection &bus, const ObjectFactory &factory, QObject *parent = nullptr);
    ~ObjectExporter() override;

    // Registers the objects' path on the bus; false when the path is taken.
    bool start();

    // While not accepting, creating objects and channels fails (the process
    // is closing); calls on objects already handed out go on.
    void setAccepting(bool accepting) { accepting_ = accepting; }
    // Whether programs are offered private channels (on by default; a
    // process without them answers as an older contact manager does).
    void setChannelsOffered(bool offered) { channelsOffered_ = offered; }

    // Where the numbers of objects and channels go on from (1 at first); they
    // wrap around at the end of their range, never to one still in use. A
    // test starts them near the end.
    void startNumbersAt(std::uint32_t next);

    // Objects currently held by one client (over the bus and its channels),
    // and by all.
    int objectCount(const QString &client) const;
    int objectCount() const { return static_cast<int>(objects_.size()); }
    // Channels open now.
    int channelCount() const { return static_cast<int>(channels_.size()); }
    // Releases every object a client holds (as when it leaves the bus).
    void releaseClient(const QString &client);
    // Closes the client's channels (releasing what they hold).
    void closeChannels(const QString &client);

    // What one program may ask of the serving process, far above what a
    // recording needs (a 64 KiB regarding text, a walk over a million
    // contacts), so that a broken or hostile peer cannot exhaust it: a call's
    // payload of at most maxPayloadBytes, and at most maxObjectsPerClient
    // objects held at once. A call past either fails with OutOfMemory.
    static constexpr qsizetype maxPayloadBytes = 16 * 1024 * 1024;
    // A reply's payload: at most what one D-Bus array holds (past it, no
    // message can carry it); a larger one is the call's failure, OutOfMemory.
    static constexpr qsizetype maxReplyBytes = 64 * 1024 * 1024;
    static constexpr int maxObjectsPerClient = 65536;

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

    // Runs `then` with whether the sender of `message` is this process's own
    // user, as the bus says (asked once per client, without blocking; at once
    // when known).
    void checkCaller(const QDBusMessage &message, const QDBusConnection &connection,
                     std::function<void(bool)> then);
    // The answer to a caller of another user: access denied, with the number.
    static QDBusMessage refused(const QDBusMessage &call);

    // Who holds an object: a client on the bus (channel 0), or one of its
    // channels.
    struct Owner {
        QString client;
        std::uint32_t channel = 0;
        bool operator==(const Owner &) const = default;
    };
    // Told before each call a program makes on one of its objects (who makes
    // it), and with null after it, so that the serving side knows on whose
    // behalf what the call changes is done.
    std::function<void(const Owner *)> callerHook;

    // What a call asks of the objects, whichever way it came. They raise
    // AutomationError for a failure.
    std::uint32_t createFor(const Owner &owner, const QString &progId);
    QByteArray invokeFor(const Owner &owner, std::uint32_t id, protocol::CallForm form,
                         protocol::Reader payload);
    void releaseFor(const Owner &owner, protocol::Reader payload);
    // A channel has closed: its objects go.
    void channelClosed(const ChannelHost &channel);

signals:
    // A client left the bus; its objects are gone.
    void clientLeft(const QString &client);
    // One of a client's channels closed (its objects are gone); channel 0:
    // the client left the bus.
    void ownerEnded(const QString &client, quint32 channel);
    // A client let go of objects (it may hold none now).
    void objectsReleased(const QString &client);

private:
    struct Entry {
        std::shared_ptr<Dispatch> object;
        Owner owner;
    };
    std::uint32_t exportObject(const std::shared_ptr<Dispatch> &object, const Owner &owner);
    std::shared_ptr<Dispatch> lookup(std::uint32_t id, const Owner &owner) const;
    void release(const QList<std::uint32_t> &ids, const Owner &owner);
    // Releases the objects `which` selects.
    void releaseWhere(const std::function<bool(const Owner &)> &which);
    void watch(const QString &client);
    // What handleMessage does; it may raise anything (see failureOf).
    bool dispatch(const QDBusMessage &message, const QDBusConnection &connection);
    void handleCreate(const QDBusMessage &message, const QDBusConnection &connection);
    void handleOpenChannel(const QDBusMessage &message, const QDBusConnection &connection);
    void handleInvoke(std::uint32_t id, protocol::CallForm form, const QDBusMessage &message,
                      const QDBusConnection &connection);

    QDBusConnection bus_;
    const ObjectFactory &factory_;
    QDBusServiceWatcher *watcher_;
    bool accepting_ = true;
    bool channelsOffered_ = true;
    bool registered_ = false;
    std::uint32_t nextId_ = 1;
    std::uint32_t nextChannel_ = 1;
    std::unordered_map<std::uint32_t, Entry> objects_;
    std::unordered_map<std::uint32_t, ChannelHost *> channels_;
    QHash<QString, int> perClient_;
    QSet<QString> ownUser_;
};

} // namespace automation::dbus
