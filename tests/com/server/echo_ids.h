// The echo test server's classes, their ProgIDs and the files that serve them.
#pragma once

#include <guiddef.h>

namespace echo {

// Served by quorvane_echo_server.exe: many objects in one process.
inline constexpr wchar_t localProgId[] = L"QuorvaneTest.Echo";
inline constexpr GUID localClsid = {
    0x4bcaa374, 0x932f, 0x487a, {0xa0, 0xea, 0x7d, 0x72, 0x7b, 0x5b, 0x7b, 0x67}};
// Served by quorvane_echo_server.exe too, one process for each object made.
inline constexpr wchar_t singleProgId[] = L"QuorvaneTest.EchoSingle";
inline constexpr GUID singleClsid = {
    0xabcf57a6, 0x37cf, 0x4351, {0xb7, 0x29, 0x03, 0x61, 0xa6, 0x6c, 0xd8, 0x25}};
// Served in the caller's process by quorvane_echo.dll.
inline constexpr wchar_t inprocProgId[] = L"QuorvaneTest.EchoInproc";
inline constexpr GUID inprocClsid = {
    0x8663f43c, 0xa6b0, 0x499d, {0x86, 0x53, 0x5c, 0x68, 0xcd, 0x28, 0x1b, 0x6f}};
// Registered with a server file that does not exist.
inline constexpr wchar_t missingProgId[] = L"QuorvaneTest.Missing";
inline constexpr GUID missingClsid = {
    0xb6bc95b4, 0x7129, 0x49ff, {0xa9, 0xc9, 0x98, 0x91, 0xc2, 0x99, 0x10, 0xa5}};

// The echo objects' source interface (a dispinterface) and the type library
// that describes it.
inline constexpr GUID eventsIid = {
    0xd6e8172c, 0x561c, 0x4d06, {0xb2, 0x19, 0x75, 0x36, 0xce, 0xbf, 0x61, 0x86}};
inline constexpr GUID libraryId = {
    0x7cb29fbc, 0xfc24, 0x4e07, {0xaa, 0x65, 0x89, 0x7c, 0x19, 0xc2, 0x60, 0x51}};

inline constexpr wchar_t serverFile[] = L"quorvane_echo_server.exe";
inline constexpr wchar_t dllFile[] = L"quorvane_echo.dll";
inline constexpr wchar_t singleUseSwitch[] = L"/single";

// The events of the source interface, by dispatch ID.
inline constexpr long pingEvent = 1;
inline constexpr long closeEvent = 23; // OnActUserWantsToClose

} // namespace echo
