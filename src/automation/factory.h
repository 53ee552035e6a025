// Creation of automation objects by ProgID, through a registry of providers:
// a transport registers the ProgIDs it can reach, tests register doubles.
//
// Core of the automation layer: standard library only.
#pragma once

#include "automation/dispatch.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace automation {

class ObjectFactory {
public:
    // Makes a new object, or raises AutomationError (for instance when the
    // server behind the ProgID is not running).
    using Provider = std::function<std::shared_ptr<Dispatch>()>;

    // Registers (or replaces) the provider of one ProgID.
    void registerProgId(std::u16string progId, Provider provider);
    void unregisterProgId(std::u16string_view progId);
    bool isRegistered(std::u16string_view progId) const;

    // CreateObject: a new object of the ProgID. An unknown ProgID, or a provider
    // that gives nothing, raises error 429.
    Object create(std::u16string_view progId) const;

private:
    std::map<std::u16string, Provider, std::less<>> providers_;
};

} // namespace automation
