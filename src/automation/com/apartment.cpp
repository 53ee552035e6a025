/*
 * Ties COM's lifetime on a thread to an object, letting go of interfaces and events before COM
 * ends.
 */
#include "automation/com/apartment.h"

#include "automation/com/errors.h"
#include "automation/com/events.h"
#include "automation/com/object.h"

#include <objbase.h>

namespace automation::com {

Apartment::Apartment()
{
    check(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

Apartment::~Apartment()
{
    releaseAll();
    closeEvents();
    CoUninitialize();
}

} // namespace automation::com
