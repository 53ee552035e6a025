// quorvane_echo.dll: the echo objects served in the caller's process
// (QuorvaneTest.EchoInproc).
#include "echo.h"
#include "echo_ids.h"
#include "factory.h"

#include <objbase.h>

#include <atomic>

namespace {

// Living objects and LockServer calls together; the DLL may unload at 0.
std::atomic<long> locks{0};

void useHooks()
{
    echo::setModuleHooks({[] { ++locks; }, [] { --locks; }});
}

} // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID *out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (clsid != echo::inprocClsid)
        return CLASS_E_CLASSNOTAVAILABLE;
    // Set before the factory is handed out, so that the first object is already counted. Repeated
    // calls set the same hooks.
    useHooks();
    return echo::classFactory()->QueryInterface(iid, out);
}

STDAPI DllCanUnloadNow()
{
    return locks == 0 ? S_OK : S_FALSE;
}
