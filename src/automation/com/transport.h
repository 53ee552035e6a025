// Automation over COM: objects created by ProgID (in-process or local
// servers) and called late-bound through IDispatch. Windows only.
//
// The thread that creates and calls the objects is a single-threaded
// apartment (see apartment.h) whose message loop runs: COM delivers the
// objects' events through it.
#pragma once

#include "automation/factory.h"

#include <memory>
#include <string>
#include <string_view>

namespace automation::com {

// CreateObject: a new object of the ProgID. An unknown ProgID, or a class
// that cannot be made or has no IDispatch, raises error 429.
std::shared_ptr<Dispatch> createObject(std::u16string_view progId);

// Makes `factory` create objects of `progId` through COM.
void registerProgId(ObjectFactory &factory, std::u16string progId);

// Registers the contact manager's objects ("ACTOLE.APPOBJECT",
// "ACTOLE.DATABASE", "ACTOLE.AUXCMDS") and its event control
// ("ACTEVENTLib.ActEvent"), all created through COM.
void registerTransport(ObjectFactory &factory);

} // namespace automation::com
