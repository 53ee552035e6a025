// Registers the echo test server's classes for COM, as an installer would:
// ProgID, CLSID with its server (LocalServer32 or InprocServer32), and the
// type library that describes the source interface.
#pragma once

#include <windows.h>

#include <string>

namespace echo {

// Registers the classes served by the files in `folder`: for the user
// (HKCU\Software\Classes) on Windows, in HKEY_CLASSES_ROOT under Wine, whose
// COM ignores the user's classes.
HRESULT registerServers(const std::wstring &folder);
void unregisterServers();

// The folder of the running program.
std::wstring programFolder();

} // namespace echo
