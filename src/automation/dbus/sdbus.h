// Owning handles for sd-bus (libsystemd) objects, as the private channel uses
// them on both of its ends.
#pragma once

#include <systemd/sd-bus.h>

#include <memory>

namespace automation::dbus::sdbus {

struct CloseBus {
    // Closes without flushing: whatever the peer has not read yet is dropped,
    // so a peer that stopped reading never holds this process up.
    void operator()(sd_bus *bus) const { sd_bus_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, CloseBus>;

struct UnrefMessage {
    void operator()(sd_bus_message *m) const { sd_bus_message_unref(m); }
};
using Message = std::unique_ptr<sd_bus_message, UnrefMessage>;

// An sd_bus_error freed when it goes out of scope.
struct Error {
    sd_bus_error e = SD_BUS_ERROR_NULL;
    Error() = default;
    Error(const Error &) = delete;
    Error &operator=(const Error &) = delete;
    ~Error() { sd_bus_error_free(&e); }
};

} // namespace automation::dbus::sdbus
