// quorvane_echo_server.exe: the echo objects' local server. COM starts it
// with "-Embedding" when a client creates QuorvaneTest.Echo (one process for
// all objects) or, with "/single", QuorvaneTest.EchoSingle (a process for
// each object). It ends when its last object is released.
#include "echo.h"
#include "echo_ids.h"
#include "factory.h"

#include <objbase.h>

#include <cwchar>

namespace {

bool served = false;

void CALLBACK endIfNeverUsed(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    if (!served)
        PostQuitMessage(0);
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 1;
    const bool single = std::wcsstr(GetCommandLineW(), echo::singleUseSwitch) != nullptr;
    echo::setModuleHooks({[] {
                              served = true;
                              CoAddRefServerProcess();
                          },
                          [] {
                              if (CoReleaseServerProcess() == 0)
                                  PostQuitMessage(0);
                          }});
    DWORD cookie = 0;
    if (FAILED(CoRegisterClassObject(single ? echo::singleClsid : echo::localClsid, echo::classFactory(),
                                     CLSCTX_LOCAL_SERVER, single ? REGCLS_SINGLEUSE : REGCLS_MULTIPLEUSE,
                                     &cookie))) {
        CoUninitialize();
        return 1;
    }
    // Started but never asked for an object (the client went away): end.
    SetTimer(nullptr, 0, 60000, endIfNeverUsed);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    CoRevokeClassObject(cookie);
    CoUninitialize();
    return 0;
}
