// The calling thread's COM apartment.
//
// Windows only.
#pragma once

namespace automation::com {

// Puts the calling thread in a single-threaded apartment while it lives
// (CoInitializeEx), where COM delivers calls and events through the thread's
// message loop. Before the apartment ends it releases every interface the
// transport still holds on the thread and drops the events not yet delivered,
// so that objects that outlive it (held in globals) release nothing into an
// ended COM. Raises an automation error when the thread is already in the
// multithreaded apartment.
//
// A thread that has entered its apartment otherwise (OleInitialize, as Qt's
// Windows platform does) needs none.
class Apartment {
public:
    Apartment();
    ~Apartment();
    Apartment(const Apartment &) = delete;
    Apartment &operator=(const Apartment &) = delete;
};

} // namespace automation::com
