// The window manager's ping (_NET_WM_PING), as a desktop's window manager
// sends it: a client message to the window over a connection of its own to
// the X server, answered by the window's program to the root window. GNOME's
// and KDE's window managers grey out a window that does not answer within a
// few seconds and offer to kill its program.
#pragma once

#include <cstdint>
#include <memory>

namespace testing {

class WmPing {
public:
    WmPing();
    ~WmPing();
    WmPing(const WmPing &) = delete;
    WmPing &operator=(const WmPing &) = delete;

    // False when there is no X server to speak to ($DISPLAY).
    bool connected() const;
    // Pings the top-level window `window` (its X window id) and waits for
    // its answer: the milliseconds it took, or -1 when none came within
    // `timeoutMs`. Any thread may ping, one ping at a time.
    double ping(std::uint32_t window, int timeoutMs);

private:
    struct Connection;
    std::unique_ptr<Connection> c_;
};

} // namespace testing
