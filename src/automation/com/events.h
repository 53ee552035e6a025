// Events of COM objects. A sink object, connected to the object's source
// interface through its connection point, takes each event the object fires
// and queues it; the thread's message loop hands it to the program's event
// sink. So an event never reaches the program inside a call, even when the
// object fires it while one of our calls to it is under way.
//
// Windows only. Events reach the thread that connected the sink: a
// single-threaded apartment with a message loop.
#pragma once

#include "automation/com/values.h"

#include <ocidl.h>
#include <wrl/client.h>

#include <memory>

namespace automation::com {

// Marks an outgoing call on this thread. Events that arrive meanwhile wait for
// the outermost call to end and for the message loop.
class CallScope {
public:
    CallScope();
    ~CallScope();
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;
};

// Whether a call is under way on this thread.
bool inCall();

struct SinkState;
class SinkObject;

// One object's connection to its events, ended with this object.
//
// The events' names come from the object's type information: its class
// (IProvideClassInfo) names the default source interface and the names of
// its members. An object without it is connected to its first connection
// point, and its events are named by dispatch ID ("#23").
class EventConnection {
public:
    // Raises "member not found" for an object without connection points.
    EventConnection(IDispatch *source, EventSink sink, ObjectFor objectFor);
    ~EventConnection();
    EventConnection(const EventConnection &) = delete;
    EventConnection &operator=(const EventConnection &) = delete;

    void setSink(EventSink sink);

private:
    std::shared_ptr<SinkState> state_;
    Microsoft::WRL::ComPtr<IConnectionPoint> point_;
    Microsoft::WRL::ComPtr<SinkObject> sink_;
    DWORD cookie_ = 0;
};

// Ends event delivery on this thread (before its apartment ends): events not
// yet delivered are dropped.
void closeEvents();

} // namespace automation::com
