/*
 * Makes blocking method calls to the contact manager over a connected socket, using sd-bus without
 * a message bus in between. A channel comes into being only once the other end has answered a
 * ping. A call is then built by newCall, given its body, and passed to await, which sends it and
 * pumps the connection until the matching reply arrives. Error replies come back from await as
 * ordinary messages, so callers test for them before decoding the body. Calls share one connection
 * and one read loop with no locking here, so callers must take turns.
 */
#include "automation/dbus/channel.h"

#include "automation/dbus/protocol.h"
#include "automation/error.h"
#include "automation/qt/convert.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace automation::dbus {

using namespace protocol;

namespace {

// As long as a call over the session bus may take.
constexpr std::uint64_t callTimeoutUs = 25'000'000;

// Microseconds on a clock that changes to the wall time do not move, so a deadline built from it
// holds. For example, 2 s and 5,000,999 ns give 2,005,000.
std::uint64_t nowUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1'000'000u + std::uint64_t(ts.tv_nsec) / 1000u;
}

[[noreturn]] void lost()
{
    raise(err::ServerUnavailable);
}

} // namespace

std::unique_ptr<Channel> Channel::open(int fd)
{
    sd_bus *raw = nullptr;
    if (sd_bus_new(&raw) < 0) {
        ::close(fd);
        return nullptr;
    }
    sdbus::Bus bus(raw);
    // Until this succeeds the descriptor is still ours, so the failure path closes it by hand.
    if (sd_bus_set_fd(raw, fd, fd) < 0) {
        ::close(fd);
        return nullptr;
    }
    // From here on the bus owns the socket. Nothing but bytes travels on it.
    if (sd_bus_negotiate_fds(raw, 0) < 0 || sd_bus_start(raw) < 0)
        return nullptr;
    // One round trip: the other end answers as a D-Bus peer.
    sd_bus_message *ping = nullptr;
    // The destination is null because a peer-to-peer connection has no bus to hand out or resolve
    // names.
    if (sd_bus_message_new_method_call(raw, &ping, nullptr, "/", "org.freedesktop.DBus.Peer", "Ping") < 0)
        return nullptr;
    sdbus::Message call(ping);
    sdbus::Error error;
    sd_bus_message *reply = nullptr;
    // sd_bus_start only begins the handshake; this call completes it while waiting. An error reply
    // also makes it negative, so an end that refuses the ping gives null just like a silent one.
    if (sd_bus_call(raw, ping, callTimeoutUs, &error.e, &reply) < 0)
        return nullptr;
    sd_bus_message_unref(reply);
    return std::unique_ptr<Channel>(new Channel(std::move(bus)));
}

bool Channel::isOpen() const
{
    return sd_bus_is_open(bus_.get()) > 0;
}

sdbus::Message Channel::newCall(const char *path, const char *member)
{
    sd_bus_message *m = nullptr;
    const int r = sd_bus_message_new_method_call(bus_.get(), &m, nullptr, path, objectInterface, member);
    // A connection already gone is reported as the server being unavailable, the same as one lost
    // while waiting; other failures to build the message are Unexpected.
    if (r == -ENOTCONN || r == -ECONNRESET)
        lost();
    if (r < 0)
        raise(err::Unexpected);
    return sdbus::Message(m);
}

sdbus::Message Channel::await(sd_bus_message *call)
{
    sd_bus *bus = bus_.get();
    std::uint64_t cookie = 0;
    if (sd_bus_send(bus, call, &cookie) < 0)
        lost();
    // Everything that has arrived, handled: the reply, once it is there.
    auto take = [&]() -> sdbus::Message {
        for (;;) {
            sd_bus_message *raw = nullptr;
            const int r = sd_bus_process(bus, &raw);
            if (r < 0)
                lost();
            sdbus::Message m(raw);
            // A positive result without a message means sd-bus did some internal work, so the loop
            // asks again; only zero means nothing is left to handle. Matching on the cookie also
            // discards a late reply to an earlier call that timed out, which would otherwise be
            // taken for this call's answer.
            if (m) {
                std::uint64_t replyTo = 0;
                if (sd_bus_message_get_reply_cookie(m.get(), &replyTo) >= 0 && replyTo == cookie)
                    return m;
                // Anything else (the channel's own "disconnected" notice among
                // them) is not for this call.
                if (sd_bus_is_open(bus) <= 0)
                    lost();
                continue;
            }
            if (r == 0)
                return {};
        }
    };
    // A quick reply is looked for without sleeping, while that pays (see Look).
    sdbus::Message found;
    // The predicate stores the reply as well as testing for it, because a message taken from
    // sd-bus cannot be fetched a second time.
    if (look_.lookFor([&] { return bool(found = take()); }))
        return found;
    const std::uint64_t start = nowUs();
    // The deadline is fixed once, so unrelated messages or interrupted waits that wake the loop do
    // not extend it.
    const std::uint64_t deadline = start + callTimeoutUs;
    for (;;) {
        // Waiting first: the reply is rarely there the moment the call has gone.
        const std::uint64_t now = nowUs();
        if (now >= deadline)
            raise(err::ServerUnavailable, u"The contact manager did not answer in time.");
        const int r = sd_bus_wait(bus, deadline - now);
        if (r < 0 && r != -EINTR)
            lost();
        if (sdbus::Message m = take())
            return m;
    }
}

std::uint32_t Channel::create(const QString &progId)
{
    sdbus::Message call = newCall(objectsPath, createMethod);
    if (sd_bus_message_append(call.get(), "s", progId.toUtf8().constData()) < 0)
        raise(err::Unexpected);
    sdbus::Message reply = await(call.get());
    if (sd_bus_message_is_method_error(reply.get(), nullptr))
        channel::raiseFromError(reply.get());
    // The string read below points into the reply, so the reply must stay alive until the id has
    // been parsed.
    const char *path = nullptr;
    if (sd_bus_message_read(reply.get(), "o", &path) < 0)
        raise(err::CannotCreateObject);
    const std::uint32_t id = objectId(QString::fromUtf8(path));
    if (id == 0)
        raise(err::CannotCreateObject);
    return id;
}

QByteArray Channel::invoke(std::uint32_t id, CallForm form, const QByteArray &payload)
{
    char path[16] = "/o/";
    // The longest 32-bit id has ten digits: 4294967295 ends at offset 13, which leaves room for
    // the terminator in the 16 bytes.
    const auto end = std::to_chars(path + 3, path + sizeof path - 1, id).ptr;
    *end = '\0';
    sdbus::Message call = newCall(path, methodOf(form));
    if (sd_bus_message_append_array(call.get(), 'y', payload.constData(), std::size_t(payload.size())) < 0)
        raise(err::Unexpected);
    sdbus::Message reply = await(call.get());
    if (sd_bus_message_is_method_error(reply.get(), nullptr))
        channel::raiseFromError(reply.get());
    return channel::payloadOf(reply.get());
}

// Gives up quietly when a step fails, since sessions also call this while being destroyed. Ids
// that cannot be sent are not kept for another try.
void Channel::release(const QByteArray &payload)
{
    if (!isOpen())
        return;
    sd_bus_message *m = nullptr;
    if (sd_bus_message_new_method_call(bus_.get(), &m, nullptr, objectsPath, objectInterface, releaseMethod) <
        0)
        return;
    sdbus::Message call(m);
    // Marking the message as expecting no reply keeps ChannelHost from answering it, so no stray
    // reply turns up in a later await.
    if (sd_bus_message_append_array(m, 'y', payload.constData(), std::size_t(payload.size())) < 0 ||
        sd_bus_message_set_expect_reply(m, 0) < 0)
        return;
    // Written at once (or with the next call, which drains what is queued).
    sd_bus_send(bus_.get(), m, nullptr);
}

namespace channel {

QByteArray payloadOf(sd_bus_message *reply)
{
    const char *signature = sd_bus_message_get_signature(reply, 1);
    if (!signature || std::strcmp(signature, "ay") != 0)
        raise(err::Unexpected);
    const void *data = nullptr;
    std::size_t size = 0;
    if (sd_bus_message_read_array(reply, 'y', &data, &size) < 0)
        raise(err::Unexpected);
    // The array read above still belongs to the message; this copies it, so the result outlives
    // the reply.
    return QByteArray(static_cast<const char *>(data), qsizetype(size));
}

// Tries the most exact source first: a body of text and number, then a table of standard error
// names, then a general exception carrying the name and message. An UnknownObject error whose body
// is only a text therefore becomes Disconnected.
void raiseFromError(sd_bus_message *reply)
{
    const sd_bus_error *error = sd_bus_message_get_error(reply);
    const char *name = error && error->name ? error->name : "";
    // Ours, or one that D-Bus names (access denied) with the number the same way.
    {
        const char *description = nullptr;
        std::int32_t number = 0;
        const char *signature = sd_bus_message_get_signature(reply, 1);
        // Rewinding puts the read position back at the start of the body, so the fields decode
        // even if the message was partly read before.
        if (signature && std::strcmp(signature, "si") == 0 && sd_bus_message_rewind(reply, 1) >= 0 &&
            sd_bus_message_read(reply, "si", &description, &number) >= 0)
            raise(number, us(QString::fromUtf8(description)));
    }
    static const struct {
        const char *name;
        std::int32_t number;
    } known[] = {
        {"org.freedesktop.DBus.Error.UnknownMethod", err::MemberNotFound},
        {"org.freedesktop.DBus.Error.UnknownInterface", err::MemberNotFound},
        {"org.freedesktop.DBus.Error.UnknownObject", err::Disconnected},
        {"org.freedesktop.DBus.Error.InvalidArgs", err::DispTypeMismatch},
        {"org.freedesktop.DBus.Error.InvalidSignature", err::DispTypeMismatch},
        {"org.freedesktop.DBus.Error.NoReply", err::ServerUnavailable},
        {"org.freedesktop.DBus.Error.Timeout", err::ServerUnavailable},
        {"org.freedesktop.DBus.Error.Disconnected", err::ServerUnavailable},
    };
    for (const auto &k : known)
        if (std::strcmp(name, k.name) == 0)
            raise(k.number);
    const QString message = QString::fromUtf8(error && error->message ? error->message : "");
    raise(err::Exception, us(QString::fromUtf8(name) + QLatin1String(": ") + message));
}

} // namespace channel

} // namespace automation::dbus
