// The server side of automation over D-Bus: exports automation objects made
// by an ObjectFactory to clients on a bus. Each object handed out (created by
// ProgID or returned by a call) belongs to the client it was handed to, and is
// released when that client releases it or leaves the bus.
#pragma once

#include "automation/factory.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QHash>

#include <cstdint>
#include <memory>
#include <unordered_map>

class QDBusServiceWatcher;

namespace automation::dbus {

class ObjectExporter : public QDBusVirtualObject {
    Q_OBJECT
public:
    // `factory` makes the objects clients create by ProgID; it must outlive
    // the exporter.
    ObjectExporter(const QDBusConnection &bus, const ObjectFactory &factory, QObject *parent = nullptr);
    ~ObjectExporter() override;

    // Registers the objects' path on the bus; false when the path is taken.
    bool start();

    // While not accepting, creating objects fails (the process is closing);
    // calls on objects already handed out go on.
    void setAccepting(bool accepting) { accepting_ = accepting; }

    // Objects currently held by one client, and by all.
    int objectCount(const QString &client) const;
    int objectCount() const { return static_cast<int>(objects_.size()); }
    // Releases every object a client holds (as when it leaves the bus).
    void releaseClient(const QString &client);

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

signals:
    // A client left the bus; its objects are gone.
    void clientLeft(const QString &client);
    // A client let go of objects (it may hold none now).
    void objectsReleased(const QString &client);

private:
    struct Entry {
        std::shared_ptr<Dispatch> object;
        QString owner;
    };
    std::uint32_t exportObject(const std::shared_ptr<Dispatch> &object, const QString &owner);
    std::shared_ptr<Dispatch> lookup(std::uint32_t id, const QString &owner) const;
    void release(const QList<std::uint32_t> &ids, const QString &owner);
    void watch(const QString &client);
    void handleCreate(const QDBusMessage &message, const QDBusConnection &connection);
    void handleInvoke(std::uint32_t id, const QDBusMessage &message, const QDBusConnection &connection);

    QDBusConnection bus_;
    const ObjectFactory &factory_;
    QDBusServiceWatcher *watcher_;
    bool accepting_ = true;
    bool registered_ = false;
    std::uint32_t nextId_ = 1;
    std::unordered_map<std::uint32_t, Entry> objects_;
    QHash<QString, int> perClient_;
};

} // namespace automation::dbus
