/*
 * Pings a window over an XCB connection of its own and times the reply. The constructor connects,
 * looks up the atoms and subscribes to the root window's events, which must happen before a ping,
 * since the reply arrives there. ping() then sends one client message and reads events until a
 * matching reply or the deadline.
 */
#include "wmping.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>

namespace testing {

struct WmPing::Connection {
    xcb_connection_t *x = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t protocols = 0;
    xcb_atom_t ping = 0;
    std::uint32_t serial = 0;
};

namespace {

// Waits for the server's reply. The 0 means an atom is created if it does not exist yet; a failed
// request gives 0. The reply belongs to the caller and is freed here.
xcb_atom_t atom(xcb_connection_t *x, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(x, 0, std::uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(x, cookie, nullptr);
    const xcb_atom_t a = reply ? reply->atom : 0;
    std::free(reply);
    return a;
}

} // namespace

WmPing::WmPing() : c_(std::make_unique<Connection>())
{
    int screen = 0;
    c_->x = xcb_connect(nullptr, &screen);
    // root and ping stay 0 here, so connected() is false; the failed connection object must still
    // be disconnected.
    if (xcb_connection_has_error(c_->x))
        return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_->x));
    // Step to the screen that the display name selected.
    for (int i = 0; i < screen && it.rem; ++i)
        xcb_screen_next(&it);
    c_->root = it.data->root;
    c_->protocols = atom(c_->x, "WM_PROTOCOLS");
    c_->ping = atom(c_->x, "_NET_WM_PING");
    // The answer goes to the root window, to whoever listens for its
    // structure's events (programs send it for the structure or its children's).
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_->x, c_->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c_->x);
}

WmPing::~WmPing()
{
    if (c_->x)
        xcb_disconnect(c_->x);
}

bool WmPing::connected() const
{
    return c_->x && !xcb_connection_has_error(c_->x) && c_->root && c_->ping;
}

double WmPing::ping(std::uint32_t window, int timeoutMs)
{
    if (!connected())
        return -1;
    // A new number for each ping keeps a late reply to one that timed out from counting for the
    // next.
    const std::uint32_t stamp = ++c_->serial; // stands in for the server time a window manager sends
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = c_->protocols;
    message.data.data32[0] = c_->ping;
    message.data.data32[1] = stamp;
    message.data.data32[2] = window;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point sent = Clock::now();
    // With an empty event mask the server delivers to the client that created the window.
    xcb_send_event(c_->x, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
    xcb_flush(c_->x);

    const Clock::time_point deadline = sent + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Empty the queue before polling: XCB may already have read the reply off the socket, and
        // poll would then sleep on it.
        while (xcb_generic_event_t *event = xcb_poll_for_event(c_->x)) {
            bool answer = false;
            // The top bit marks events sent by another client; mask it off to compare the type.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto *m = reinterpret_cast<const xcb_client_message_event_t *>(event);
                answer = m->window == c_->root && m->type == c_->protocols && m->data.data32[0] == c_->ping &&
                         m->data.data32[1] == stamp && m->data.data32[2] == window;
            }
            std::free(event);
            if (answer)
                return std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || xcb_connection_has_error(c_->x))
            return -1;
        // Unrelated events also wake this, so the time left is worked out afresh on each round.
        pollfd p{xcb_get_file_descriptor(c_->x), POLLIN, 0};
        ::poll(&p, 1, int(left));
    }
}

} // namespace testing
