// The echo test server's objects: IDispatch implemented by hand, the members
// of the transports' shared cases (tests/automation/transport_cases.h) and
// more for the COM transport alone, a source interface with a connection
// point, and counters of what is alive so that tests can check releases.
//
// Members beyond the shared cases:
//   Flags() -> 32-bit integer: the flags (DISPATCH_...) of the call
//   Value (property get/put; the put must name DISPID_PROPERTYPUT)
//   FailLater(number, text): as Fail, with the description filled in only
//     when read (EXCEPINFO's pfnDeferredFillIn)
//   Throw(): an exception with neither scode nor wCode; WCode(n): one with wCode n
//   FailHr(hr): a plain failed HRESULT, without an exception
//   TwiceAndFail(...): as Twice, then fails with 0x80040999
//   Typed(name) -> a value of a type the layer has no type for ("R8", "UI1",
//     "I8Big", "Null", "BoolOne", "Unknown", "Array", "Missing")
//   Erase(ref array): destroys the array; Rebase(ref 16-bit array): replaces it
//     by [5, 6] with lower bound 1; Reshape(ref 16-bit array): by a 2 x 2 array
//   Sinks() -> sinks connected to objects of this process
//   Raise(id, n) -> sinks called: fires event `id` with n, inside the call
//   RaiseLater(id, n): fires it from the message loop once the call returned
//   Drop(object): disconnects an object of this process from its clients
//   ProcessId() -> the serving process's ID
#pragma once

#include <oaidl.h>

namespace echo {

// Echo objects and event sinks alive in this process.
long liveObjects();
long connectedSinks();

// Every object holds the module while it lives: the local server ends when
// the last one is released, the DLL may then unload.
struct ModuleHooks {
    void (*lock)();
    void (*unlock)();
};
void setModuleHooks(ModuleHooks hooks);
void lockModule();
void unlockModule();

// A new echo object. Objects made by a class factory describe their class
// (IProvideClassInfo), so their events have names; those made by Child do not.
HRESULT createEcho(bool describesClass, REFIID iid, void **out);

} // namespace echo
