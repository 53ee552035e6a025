// A peer of the contact manager that speaks its automation protocol by hand
// on a private channel of its own (asked for on the session bus, as the
// program does), so that a test can send what no well-behaved program sends.
#pragma once

#include "automation/dbus/protocol.h"
#include "automation/dbus/sdbus.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace testing {

class Peer {
public:
    // A channel to the running contact manager; null (with the reason) when none is given.
    static std::unique_ptr<Peer> open(QString *error);

    // What a call got back: a reply (its payload, or the object path of a
    // Create), an error (its D-Bus name, description and number), or nothing
    // because the contact manager closed the channel.
    struct Answer {
        bool ok = false;
        bool dropped = false;
        QString errorName;
        QString description;
        std::int32_t number = 0;
        QByteArray payload;
        QString path;
        QString describe() const;
    };

    // Sends a method call built by `append` (after the header) and waits for
    // its answer.
    using Append = std::function<bool(sd_bus_message *)>;
    Answer call(const char *path, const char *member, const Append &append);
    Answer create(const char *progId);
    // Invoke (or another of the object's call methods) with `payload`.
    Answer invoke(std::uint32_t object, const QByteArray &payload,
                  const char *method = automation::dbus::protocol::invokeMethod);

    // Sends a call without waiting for its answer; false when the channel is closed.
    bool send(const char *path, const char *member, const Append &append);
    // Reads the next answer of calls sent without waiting.
    Answer next();
    // Writes everything sent so far; false when the contact manager closed the channel.
    bool flush();
    // The socket, to write bytes that are not D-Bus.
    int fd() const;
    // Whether the contact manager has closed the channel (reads its end, briefly).
    bool closedByHost(int waitMs);

private:
    explicit Peer(automation::dbus::sdbus::Bus bus) : bus_(std::move(bus)) {}
    sd_bus_message *build(const char *path, const char *member, const Append &append);
    Answer read(sd_bus_message *m);
    automation::dbus::sdbus::Bus bus_;
};

// A call's payload as the program writes it: no released objects, a method
// call of `member` with `args` written by `values`.
QByteArray payload(const char16_t *member, int count,
                   const std::function<void(automation::dbus::protocol::Writer &)> &values = {});

} // namespace testing
