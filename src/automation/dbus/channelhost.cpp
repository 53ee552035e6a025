#include "automation/dbus/channelhost.h"

#include "automation/dbus/channel.h"
#include "automation/dbus/protocol.h"
#include "automation/dbus/server.h"
#include "automation/error.h"
#include "automation/qt/convert.h"

#include <QSocketNotifier>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace automation::dbus {

using namespace protocol;

namespace {

// A reply that cannot be built is the call's failure (and so its error reply).
void built(int r)
{
    if (r < 0)
        raise(r == -ENOMEM ? err::OutOfMemory : err::Unexpected, u"The reply could not be built.");
}

bool hasSignature(sd_bus_message *m, const char *signature)
{
    const char *s = sd_bus_message_get_signature(m, 1);
    return s && std::strcmp(s, signature) == 0;
}

// The payload (ay) of a call; a call of another shape has the wrong arguments.
Reader payloadOf(sd_bus_message *call)
{
    const void *data = nullptr;
    std::size_t size = 0;
    if (!hasSignature(call, "ay") || sd_bus_message_read_array(call, 'y', &data, &size) < 0)
        raise(err::BadParamCount);
    return Reader(data, size);
}

std::uint64_t nowUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1'000'000u + std::uint64_t(ts.tv_nsec) / 1000u;
}

} // namespace

ChannelHost *ChannelHost::make(ObjectExporter &exporter, const QString &client, std::uint32_t number,
                               int *peer)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) < 0)
        return nullptr;
    sd_bus *raw = nullptr;
    if (sd_bus_new(&raw) < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return nullptr;
    }
    sdbus::Bus bus(raw);
    sd_id128_t id;
    if (sd_bus_set_fd(raw, fds[0], fds[0]) < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return nullptr;
    }
    // The bus owns fds[0] from here on.
    if (sd_id128_randomize(&id) < 0 || sd_bus_set_server(raw, 1, id) < 0 ||
        sd_bus_negotiate_fds(raw, 0) < 0 || sd_bus_start(raw) < 0) {
        ::close(fds[1]);
        return nullptr;
    }
    *peer = fds[1];
    return new ChannelHost(exporter, client, number, std::move(bus));
}

ChannelHost::ChannelHost(ObjectExporter &exporter, QString client, std::uint32_t number, sdbus::Bus bus)
    : QObject(&exporter), exporter_(exporter), client_(std::move(client)), number_(number),
      bus_(std::move(bus))
{
    const int fd = sd_bus_get_fd(bus_.get());
    readable_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    writable_ = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    writable_->setEnabled(false);
    connect(readable_, &QSocketNotifier::activated, this, &ChannelHost::process);
    connect(writable_, &QSocketNotifier::activated, this, &ChannelHost::process);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &ChannelHost::process);
    rearm();
}

ChannelHost::~ChannelHost() = default;

void ChannelHost::shutDown()
{
    if (closed_)
        return;
    closed_ = true;
    readable_->setEnabled(false);
    writable_->setEnabled(false);
    timer_.stop();
    bus_.reset(); // the program's end reads the end of the stream
    exporter_.channelClosed(*this);
    deleteLater();
}

void ChannelHost::process()
{
    if (closed_)
        return;
    bool answered = false;
    // One message at a time: the program waits for each reply, so after one
    // there is rarely another, and asking would cost a read that finds
    // nothing. A message already read waits in sd-bus's queue, and its
    // timeout (zero then) brings this back at once.
    for (;;) {
        sd_bus_message *raw = nullptr;
        const int r = sd_bus_process(bus_.get(), &raw);
        if (r < 0) {
            shutDown();
            return;
        }
        sdbus::Message m(raw);
        if (m) {
            if (sd_bus_message_is_method_call(m.get(), nullptr, nullptr) > 0)
                handle(m.get());
            if (closed_)
                return;
            answered = true;
            break;
        }
        if (r == 0)
            break;
    }
    if (sd_bus_is_open(bus_.get()) <= 0) {
        shutDown();
        return;
    }
    rearm();
    if (answered)
        awaitNext();
}

void ChannelHost::awaitNext()
{
    // A program in the middle of its work (a walk) calls again within a few
    // microseconds of its reply: looked for without sleeping, that call finds
    // the event loop awake. Only right after a reply, and briefly, so a
    // channel that has gone quiet costs nothing.
    if (timer_.isActive() || writable_->isEnabled())
        return; // something is already waiting to be done
    pollfd fd{sd_bus_get_fd(bus_.get()), POLLIN, 0};
    look_.lookFor([&] { return ::poll(&fd, 1, 0) != 0; });
}

void ChannelHost::rearm()
{
    const int events = sd_bus_get_events(bus_.get());
    if (events < 0) {
        shutDown();
        return;
    }
    writable_->setEnabled((events & POLLOUT) != 0);
    std::uint64_t until = 0;
    if (sd_bus_get_timeout(bus_.get(), &until) >= 0 && until != UINT64_MAX) {
        const std::uint64_t now = nowUs();
        timer_.start(until > now ? int(std::min<std::uint64_t>((until - now + 999) / 1000, 60'000)) : 0);
    } else {
        timer_.stop();
    }
}

void ChannelHost::handle(sd_bus_message *call)
{
    const bool wanted = sd_bus_message_get_expect_reply(call) > 0;
    sdbus::Message answer;
    try {
        answer = answerTo(call);
    } catch (...) {
        // Whatever a call raises (running out of memory among it) is its
        // error reply: nothing escapes into the event loop.
        if (wanted)
            answer = errorTo(call, failureOf(std::current_exception()));
    }
    // The channel may have closed during the call: nobody is left to answer.
    if (closed_ || !wanted)
        return;
    // Not even an error could be built (no memory left): the program sees its
    // channel close at once, rather than wait for an answer that never comes.
    if (!answer) {
        shutDown();
        return;
    }
    reply(answer.get());
}

sdbus::Message ChannelHost::answerTo(sd_bus_message *call)
{
    const char *interface = sd_bus_message_get_interface(call);
    const char *member = sd_bus_message_get_member(call);
    const char *path = sd_bus_message_get_path(call);
    const ObjectExporter::Owner owner{client_, number_};
    if (!interface || !member || !path || std::strcmp(interface, objectInterface) != 0)
        raise(err::MemberNotFound);
    sd_bus_message *raw = nullptr;
    if (std::strcmp(path, objectsPath) == 0) {
        if (std::strcmp(member, releaseMethod) == 0) {
            exporter_.releaseFor(owner, payloadOf(call));
            if (sd_bus_message_get_expect_reply(call) <= 0)
                return {}; // as the program sends them: no reply
            built(sd_bus_message_new_method_return(call, &raw));
            return sdbus::Message(raw);
        }
        if (std::strcmp(member, createMethod) == 0) {
            const char *progId = nullptr;
            if (!hasSignature(call, "s") || sd_bus_message_read(call, "s", &progId) < 0)
                raise(err::BadParamCount);
            const std::uint32_t id = exporter_.createFor(owner, QString::fromUtf8(progId));
            built(sd_bus_message_new_method_return(call, &raw));
            sdbus::Message answer(raw);
            built(sd_bus_message_append(raw, "o", objectPath(id).toLatin1().constData()));
            return answer;
        }
        raise(err::MemberNotFound);
    }
    const std::uint32_t id = objectId(std::string_view(path));
    CallForm form;
    if (id == 0 || !callFormOf(member, &form))
        raise(err::MemberNotFound);
    const QByteArray out = exporter_.invokeFor(owner, id, form, payloadOf(call));
    built(sd_bus_message_new_method_return(call, &raw));
    sdbus::Message answer(raw);
    built(sd_bus_message_append_array(raw, 'y', out.constData(), std::size_t(out.size())));
    return answer;
}

sdbus::Message ChannelHost::errorTo(sd_bus_message *call, const AutomationError &failure) noexcept
{
    try {
        const QByteArray description = qs(failure.description()).toUtf8();
        const sd_bus_error error = SD_BUS_ERROR_MAKE_CONST(errorName, description.constData());
        // The body reads (description, number), as on the session bus.
        sd_bus_message *raw = nullptr;
        if (sd_bus_message_new_method_error(call, &raw, &error) < 0)
            return {};
        sdbus::Message answer(raw);
        if (sd_bus_message_append(raw, "i", failure.number()) < 0)
            return {};
        return answer;
    } catch (...) {
        return {};
    }
}

void ChannelHost::reply(sd_bus_message *message)
{
    // Queued when the socket is full; the write notifier drains the queue.
    // A program waits for each reply before its next call, so more than a
    // few waiting means one that calls and never reads: it is dropped before
    // its replies fill this process's memory.
    std::uint64_t queued = 0;
    if (sd_bus_send(bus_.get(), message, nullptr) < 0 || sd_bus_get_n_queued_write(bus_.get(), &queued) < 0 ||
        queued > maxQueuedReplies)
        shutDown();
}

} // namespace automation::dbus
