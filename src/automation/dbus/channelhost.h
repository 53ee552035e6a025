// The serving process's end of one private channel (see protocol.h): one end
// of a connected socket pair, served from this thread's Qt event loop. Its
// calls are answered by the ObjectExporter that made it, on behalf of the
// program that asked for it.
#pragma once

#include "automation/dbus/sdbus.h"
#include "automation/error.h"
#include "look/look.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>

class QSocketNotifier;

namespace automation::dbus {

class ObjectExporter;

class ChannelHost : public QObject {
    Q_OBJECT
public:
    // Makes the socket pair and serves one end; the other end goes to
    // *peer (close-on-exec), to be handed to `client`. Null when no socket
    // can be made.
    static ChannelHost *make(ObjectExporter &exporter, const QString &client, std::uint32_t number,
                             int *peer);
    ~ChannelHost() override;

    // Replies waiting for a program that does not read them, past which the
    // channel is closed.
    static constexpr std::uint64_t maxQueuedReplies = 64;

    const QString &client() const { return client_; }
    std::uint32_t number() const { return number_; }

    // Closes the channel (the program sees it go) and tells the exporter,
    // which releases its objects. The object goes at the next turn of the
    // event loop, so this may run inside one of its own calls.
    void shutDown();

private:
    ChannelHost(ObjectExporter &exporter, QString client, std::uint32_t number, sdbus::Bus bus);
    // Handles everything that has arrived, then waits for more.
    void process();
    void rearm();
    // After a reply: looks briefly for the program's next call before the
    // event loop sleeps, while that pays (see Look).
    void awaitNext();
    // Answers a call: its reply, or its error reply whatever it raised.
    void handle(sd_bus_message *call);
    // The reply to a call; raises what the call raised.
    sdbus::Message answerTo(sd_bus_message *call);
    // The error reply for a failure; null when not even that can be built.
    static sdbus::Message errorTo(sd_bus_message *call, const AutomationError &failure) noexcept;
    void reply(sd_bus_message *message);

    ObjectExporter &exporter_;
    QString client_;
    std::uint32_t number_;
    sdbus::Bus bus_;
    QSocketNotifier *readable_ = nullptr;
    QSocketNotifier *writable_ = nullptr;
    QTimer timer_;
    look::Look look_;
    bool closed_ = false;
};

} // namespace automation::dbus
