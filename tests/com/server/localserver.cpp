// quorvane_echo_server.exe: the echo objects' local server. COM starts it
// with "-Embedding" when a client creates QuorvaneTest.Echo (one process for
// all objects) or, with "/single", QuorvaneTest.EchoSingle (a process for
// each object). It ends a little after its last object is released.
#include "echo.h"
#include "echo_ids.h"
#include "factory.h"

#include <objbase.h>

#include <cwchar>

namespace {

long locks = 0;
DWORD cookie = 0;
UINT_PTR idleTimer = 0;

// Ends the server once it has had no object or lock for the timer's whole
// interval. The class object is revoked first, so that a client that asks for
// one from then on starts a new server rather than reach this one on its way out.
void CALLBACK endIfIdle(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    if (timer != idleTimer || locks > 0)
        return;
    idleTimer = 0;
    CoRevokeClassObject(cookie);
    cookie = 0;
    PostQuitMessage(0);
}

void waitIdle(UINT milliseconds)
{
    idleTimer = SetTimer(nullptr, 0, milliseconds, endIfIdle);
}

void lock()
{
    if (idleTimer) {
        KillTimer(nullptr, idleTimer);
        idleTimer = 0;
    }
    ++locks;
}

void unlock()
{
    if (--locks == 0)
        waitIdle(2000);
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 1;
    const bool single = std::wcsstr(GetCommandLineW(), echo::singleUseSwitch) != nullptr;
    // As class libraries do, the server waits a while after its last object
    // went before it ends, for the next client (a test's next object).
    echo::setModuleHooks({lock, unlock});
    if (FAILED(CoRegisterClassObject(single ? echo::singleClsid : echo::localClsid, echo::classFactory(),
                                     CLSCTX_LOCAL_SERVER, single ? REGCLS_SINGLEUSE : REGCLS_MULTIPLEUSE,
                                     &cookie))) {
        CoUninitialize();
        return 1;
    }
    // Started but never asked for an object (the client went away): end.
    waitIdle(60000);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (cookie)
        CoRevokeClassObject(cookie);
    CoUninitialize();
    return 0;
}
