// The objects a fuzzed payload may name: ids 1 to 3 are objects the peer
// holds; any other id is unknown, as the contact manager and the program
// answer it (an error).
#pragma once

#include "automation/dbus/protocol.h"
#include "automation/error.h"

#include <array>
#include <memory>

namespace fuzzing {

class Held : public automation::Dispatch {
public:
    automation::Variant invoke(std::u16string_view, automation::CallKind, std::vector<automation::Variant> &) override
    {
        return {};
    }
};

struct Objects {
    std::array<std::shared_ptr<automation::Dispatch>, 3> held{std::make_shared<Held>(), std::make_shared<Held>(),
                                                              std::make_shared<Held>()};
    automation::dbus::protocol::IdToObject toObject = [this](std::uint32_t id) {
        if (id < 1 || id > held.size())
            automation::raise(automation::err::Disconnected);
        return held[id - 1];
    };
    automation::dbus::protocol::ObjectToId toId = [this](const std::shared_ptr<automation::Dispatch> &o) {
        for (std::uint32_t i = 0; i < held.size(); ++i)
            if (held[i] == o)
                return i + 1;
        automation::raise(automation::err::DispTypeMismatch);
    };
};

} // namespace fuzzing
