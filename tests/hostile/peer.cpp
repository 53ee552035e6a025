/*
 * Opens a private D-Bus channel to the contact manager and makes calls on it, turning whatever
 * comes back into one Answer: a reply, an error or dropped. The session bus serves only to obtain
 * the socket; everything after that runs on an sd-bus connection owned by the Peer. A call goes
 * either through sd_bus_call, which waits for its own reply, or through send, flush and next,
 * which also recover an error's number from the body. Answers read by next are not matched to
 * calls, so the caller must keep count of what it has sent.
 */
#include "peer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing {

using namespace automation::dbus;

namespace {

// Twenty seconds, in the microseconds that sd-bus expects.
constexpr std::uint64_t callTimeoutUs = 20'000'000;

} // namespace

QString Peer::Answer::describe() const
{
    if (dropped)
        return QStringLiteral("dropped");
    if (ok)
        return QStringLiteral("reply");
    // The cast keeps the 32 bits of a negative number: -2147352570 prints as 0x80020006.
    return QStringLiteral("error 0x%1 (%2): %3")
        .arg(quint32(number), 8, 16, QLatin1Char('0'))
        .arg(errorName, description);
}

std::unique_ptr<Peer> Peer::open(QString *error)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("example.quorvane.ContactManager"), QLatin1String(protocol::objectsPath),
        QLatin1String(protocol::objectInterface), QLatin1String(protocol::openChannelMethod));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        *error = QStringLiteral("OpenChannel: %1").arg(reply.errorMessage());
        return nullptr;
    }
    const auto handed = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().at(0));
    // The descriptor in the reply is closed together with `handed`, so the bus needs a duplicate
    // of its own.
    const int fd = handed.isValid() ? ::fcntl(handed.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
    sd_bus *raw = nullptr;
    if (fd < 0 || sd_bus_new(&raw) < 0) {
        *error = QStringLiteral("no channel");
        return nullptr;
    }
    sdbus::Bus bus(raw);
    // The descriptor and its options must be set before the start. No bus client mode is
    // requested, as there is no bus daemon at the other end.
    if (sd_bus_set_fd(raw, fd, fd) < 0 || sd_bus_negotiate_fds(raw, 0) < 0 || sd_bus_start(raw) < 0) {
        *error = QStringLiteral("cannot start the channel");
        return nullptr;
    }
    return std::unique_ptr<Peer>(new Peer(std::move(bus)));
}

sd_bus_message *Peer::build(const char *path, const char *member, const Append &append)
{
    sd_bus_message *m = nullptr;
    if (sd_bus_message_new_method_call(bus_.get(), &m, nullptr, path, protocol::objectInterface, member) < 0)
        return nullptr;
    // The unref returns null, so a failed append both frees the message and reports the failure.
    // An empty `append` leaves the call without a body.
    if (append && !append(m))
        return sd_bus_message_unref(m);
    return m;
}

Peer::Answer Peer::read(sd_bus_message *m)
{
    Answer a;
    // Null stands for every way of getting no answer, including a call that could not be built and
    // a wait that ran out.
    if (!m) {
        a.dropped = true;
        return a;
    }
    if (sd_bus_message_is_method_error(m, nullptr)) {
        const sd_bus_error *e = sd_bus_message_get_error(m);
        a.errorName = QString::fromUtf8(e && e->name ? e->name : "");
        a.description = QString::fromUtf8(e && e->message ? e->message : "");
        // The body reads (description, number).
        const char *text = nullptr;
        int number = 0;
        // A body of another shape leaves the number at 0.
        sd_bus_message_rewind(m, 1);
        if (sd_bus_message_read(m, "si", &text, &number) >= 0)
            a.number = number;
        return a;
    }
    a.ok = true;
    const char *signature = sd_bus_message_get_signature(m, 1);
    // A reply with any other signature is still ok, with path and payload both empty.
    if (signature && QByteArray(signature) == "o") {
        const char *path = nullptr;
        if (sd_bus_message_read(m, "o", &path) >= 0)
            a.path = QString::fromUtf8(path);
    } else if (signature && QByteArray(signature) == "ay") {
        const void *data = nullptr;
        std::size_t size = 0;
        if (sd_bus_message_read_array(m, 'y', &data, &size) >= 0)
            a.payload = QByteArray(static_cast<const char *>(data), qsizetype(size));
    }
    return a;
}

Peer::Answer Peer::call(const char *path, const char *member, const Append &append)
{
    sdbus::Message m(build(path, member, append));
    if (!m)
        return read(nullptr);
    sd_bus_message *reply = nullptr;
    sdbus::Error error;
    const int r = sd_bus_call(bus_.get(), m.get(), callTimeoutUs, &error.e, &reply);
    if (r >= 0) {
        sdbus::Message answer(reply);
        return read(answer.get());
    }
    Answer a;
    // An error counts as an answer only if it is named, is not NoReply and the channel is still
    // open; anything else ends as dropped.
    if (sd_bus_error_is_set(&error.e) && !sd_bus_error_has_name(&error.e, SD_BUS_ERROR_NO_REPLY) &&
        sd_bus_is_open(bus_.get()) > 0) {
        a.errorName = QString::fromUtf8(error.e.name);
        a.description = QString::fromUtf8(error.e.message ? error.e.message : "");
        // sd_bus_call keeps only the name and text; the number is in the body,
        // which this API does not hand over: callers that need it use send/next.
        return a;
    }
    a.dropped = true;
    return a;
}

Peer::Answer Peer::create(const char *progId)
{
    // Goes through call, so a refusal carries a name and text but number 0.
    return call(protocol::objectsPath, protocol::createMethod,
                [&](sd_bus_message *m) { return sd_bus_message_append(m, "s", progId) >= 0; });
}

Peer::Answer Peer::invoke(std::uint32_t object, const QByteArray &bytes, const char *method)
{
    const QByteArray path = protocol::objectPath(object).toLatin1();
    // Through send/next, so that the error's number is read too.
    if (!send(path.constData(), method,
              [&](sd_bus_message *m) {
                  return sd_bus_message_append_array(m, 'y', bytes.constData(), std::size_t(bytes.size())) >=
                         0;
              }) ||
        !flush())
        return read(nullptr);
    // Takes the first answer to arrive, so answers to earlier sends must have been read before
    // this.
    return next();
}

bool Peer::send(const char *path, const char *member, const Append &append)
{
    sdbus::Message m(build(path, member, append));
    // With a cookie: without one, sd-bus marks the call as wanting no reply.
    std::uint64_t cookie = 0;
    // Success may mean only that the message is queued; flush writes it out.
    return m && sd_bus_send(bus_.get(), m.get(), &cookie) >= 0;
}

Peer::Answer Peer::next()
{
    for (;;) {
        sd_bus_message *raw = nullptr;
        const int r = sd_bus_process(bus_.get(), &raw);
        if (r < 0)
            return read(nullptr);
        sdbus::Message m(raw);
        std::uint8_t type = 0;
        if (m && sd_bus_message_get_type(m.get(), &type) >= 0 &&
            (type == SD_BUS_MESSAGE_METHOD_RETURN || type == SD_BUS_MESSAGE_METHOD_ERROR))
            return read(m.get());
        // Something was processed, perhaps without yielding a message, and more may be queued
        // already, so waiting now could stall.
        if (r > 0)
            continue;
        // The timeout applies to each wait, not to the whole loop.
        if (sd_bus_wait(bus_.get(), callTimeoutUs) <= 0)
            return read(nullptr);
    }
}

bool Peer::flush()
{
    return sd_bus_flush(bus_.get()) >= 0;
}

int Peer::fd() const
{
    return sd_bus_get_fd(bus_.get());
}

// Reads the socket beneath sd-bus, so no answers can be expected from next afterwards.
bool Peer::closedByHost(int waitMs)
{
    // Whatever arrives is read and thrown away until the end of the stream.
    const int fd = this->fd();
    char buffer[65536];
    for (int waited = 0; waited <= waitMs;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) {
            // Only polls that yield nothing count towards the limit: with waitMs 20000, 401 of
            // them end the loop, while arriving data costs nothing.
            waited += 50;
            continue;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        // A reset counts as closed too; EAGAIN and EINTR just poll again.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return true;
    }
    return false;
}

QByteArray payload(const char16_t *member, int count, const std::function<void(protocol::Writer &)> &values)
{
    protocol::Writer w;
    w.ids({});
    w.byte(static_cast<std::uint8_t>(automation::CallKind::Method));
    w.text(member);
    // Written as given and not checked against `values`, so a test can claim 60,000,000 values and
    // supply none.
    w.count(std::size_t(count));
    if (values)
        values(w);
    return w.bytes();
}

} // namespace testing
