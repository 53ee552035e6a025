// The program's end of a private channel to the contact manager (see
// protocol.h): D-Bus messages on a connected socket, spoken through sd-bus
// peer to peer. Every call waits for its reply without running any event
// loop, so nothing else of the program (a close request, user input) can run
// inside a call.
#pragma once

#include "automation/dbus/protocol.h"
#include "automation/dbus/sdbus.h"
#include "look/look.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace automation::dbus {

class Channel {
public:
    // Speaks on the connected socket `fd`, which the channel takes over (and
    // closes). Null when the other end does not answer as a channel does.
    static std::unique_ptr<Channel> open(int fd);

    // Create(progId) on the objects' root: the new object's id.
    std::uint32_t create(const QString &progId);
    // Invoke, InvokeId or InvokeVia on object `id`: the reply's payload.
    QByteArray invoke(std::uint32_t id, protocol::CallForm form, const QByteArray &payload);
    // Release(payload): sent without waiting for anything.
    void release(const QByteArray &payload);

    // False once the other end has gone (every call then fails at once).
    bool isOpen() const;

private:
    explicit Channel(sdbus::Bus bus) : bus_(std::move(bus)) {}
    sdbus::Message newCall(const char *path, const char *member);
    // Sends `call` and waits for its reply; raises the failure a failed call
    // or a lost channel stands for.
    sdbus::Message await(sd_bus_message *call);

    sdbus::Bus bus_;
    look::Look look_;
};

namespace channel {
// Decoders of what the contact manager sends back, usable on any message.
// The payload (ay) of a reply; raises Unexpected for any other body.
QByteArray payloadOf(sd_bus_message *reply);
// The failure an error reply stands for (number and description).
[[noreturn]] void raiseFromError(sd_bus_message *reply);
} // namespace channel

} // namespace automation::dbus
