/*
 * Writes and removes the registry entries through which COM finds four test classes and their type
 * library. Each class gets a CLSID key and a ProgID key that point at each other. Registration and
 * removal share the root that classesRoot picks, and pass on to the library functions whether it
 * is the user's. The first failure ends registration and leaves the entries already written;
 * removal ignores results, so it can follow a partial registration.
 */
#include "registration.h"

#include "echo_ids.h"
#include "typelib.h"

#include <objbase.h>

namespace echo {

namespace {

std::wstring text(const GUID &id)
{
    wchar_t buffer[40] = {};
    StringFromGUID2(id, buffer, 40);
    return buffer;
}

bool underWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Where the classes go: the user's own classes on Windows, which need no
// administrator; HKEY_CLASSES_ROOT under Wine, whose COM reads no others.
HKEY classesRoot()
{
    // Chosen once per process, so that removal works on the same root as registration. The user's
    // key stays open because later calls use it. HKEY_CLASSES_ROOT is also the fallback when that
    // key cannot be created.
    static const HKEY root = [] {
        HKEY user = nullptr;
        if (underWine() || RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &user, nullptr) != ERROR_SUCCESS)
            return HKEY_CLASSES_ROOT;
        return user;
    }();
    return root;
}

HRESULT setValue(const std::wstring &key, const wchar_t *name, const std::wstring &value)
{
    HKEY handle = nullptr;
    LSTATUS status =
        RegCreateKeyExW(classesRoot(), key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr);
    if (status == ERROR_SUCCESS) {
        // The size is in bytes and counts the terminator: a value of 4 characters is stored as (4
        // + 1) * 2 = 10 bytes.
        status = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                                DWORD((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(handle);
    }
    return HRESULT_FROM_WIN32(status);
}

HRESULT registerClass(const wchar_t *progId, const GUID &clsid, const wchar_t *serverKey,
                      const std::wstring &server)
{
    const std::wstring key = L"CLSID\\" + text(clsid);
    HRESULT hr;
    if (FAILED(hr = setValue(key, nullptr, progId)) ||
        FAILED(hr = setValue(key + L"\\ProgID", nullptr, progId)) ||
        FAILED(hr = setValue(key + L"\\" + serverKey, nullptr, server)) ||
        FAILED(hr = setValue(std::wstring(progId) + L"\\CLSID", nullptr, text(clsid))))
        return hr;
    if (std::wstring(serverKey) == L"InprocServer32")
        hr = setValue(key + L"\\" + serverKey, L"ThreadingModel", L"Apartment");
    return hr;
}

} // namespace

std::wstring programFolder()
{
    wchar_t path[MAX_PATH] = {};
    // On failure n is 0, and the empty path gives an empty folder. The result has no trailing
    // backslash, so callers add one.
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    const auto slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash);
}

HRESULT registerServers(const std::wstring &folder)
{
    // LocalServer32 holds a command line: the quotes keep a folder with spaces in one piece, and
    // the switch goes after the closing quote. InprocServer32 holds a plain path and gets no
    // quotes.
    const std::wstring server = L"\"" + folder + L"\\" + serverFile + L"\"";
    HRESULT hr;
    if (FAILED(hr = registerClass(localProgId, localClsid, L"LocalServer32", server)) ||
        FAILED(hr = registerClass(singleProgId, singleClsid, L"LocalServer32",
                                  server + L" " + singleUseSwitch)) ||
        FAILED(hr = registerClass(inprocProgId, inprocClsid, L"InprocServer32", folder + L"\\" + dllFile)) ||
        FAILED(hr = registerClass(missingProgId, missingClsid, L"LocalServer32",
                                  L"\"" + folder + L"\\no_such_server.exe\"")) ||
        FAILED(hr = registerLibrary(folder + L"\\QuorvaneEcho.tlb", classesRoot() != HKEY_CLASSES_ROOT)))
        return hr;
    return S_OK;
}

void unregisterServers()
{
    for (const GUID *clsid : {&localClsid, &singleClsid, &inprocClsid, &missingClsid})
        RegDeleteTreeW(classesRoot(), (L"CLSID\\" + text(*clsid)).c_str());
    for (const wchar_t *progId : {localProgId, singleProgId, inprocProgId, missingProgId})
        RegDeleteTreeW(classesRoot(), progId);
    unregisterLibrary(classesRoot() != HKEY_CLASSES_ROOT);
}

} // namespace echo
