// Automation objects reached through COM's IDispatch.
//
// Windows only.
#pragma once

#include "automation/dispatch.h"

#include <oaidl.h>

#include <memory>

namespace automation::com {

// An automation object for an IDispatch (which it references itself), or
// none for a null pointer.
//
// Calls by name look the name up once per object (GetIDsOfNames) and go by
// its dispatch ID afterwards. A method call and a property get both let the
// object take the member as either (DISPATCH_METHOD | DISPATCH_PROPERTYGET),
// as late-bound callers do, since they cannot know which it is; a property
// put passes the value as the named argument DISPID_PROPERTYPUT.
// Objects belong to the thread that made them.
std::shared_ptr<Dispatch> wrap(IDispatch *object);

// The IDispatch behind an object of this transport (no new reference), or
// null for any other object and for one already released.
IDispatch *dispatchOf(const std::shared_ptr<Dispatch> &object);

// Releases every interface the transport still holds on this thread, and
// disconnects their events: the apartment is about to end. Objects released
// this way raise "disconnected" when called.
void releaseAll() noexcept;

} // namespace automation::com
