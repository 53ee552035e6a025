/*
 * Turns failed COM calls into automation errors with a number and a description. raiseHresult and
 * raiseException both take HRESULTs through numberOf, so a failure has the same number whether the
 * call returned it or the server described it. raiseCreationFailure first gathers the many ways a
 * class can fail to start into one error and passes the rest on.
 */
#include "automation/com/errors.h"

#include "automation/error.h"

#include <winerror.h>

namespace automation::com {

namespace {

// HRESULT_FROM_WIN32, usable as a case label.
constexpr HRESULT fromWin32(unsigned long code)
{
    // Code 1722 (0x6BA) with facility 7 and the failure bit gives 0x800706BA.
    return HRESULT((code & 0xFFFF) | (FACILITY_WIN32 << 16) | 0x80000000u);
}

// The system's text for an HRESULT, without its final line break.
std::u16string systemText(HRESULT hr)
{
    wchar_t *buffer = nullptr;
    // No arguments are passed for inserts, so the system must leave marks such as %1 in the text
    // alone.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, DWORD(hr), 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::u16string text;
    if (n && buffer)
        text.assign(reinterpret_cast<const char16_t *>(buffer), n);
    // The system allocated the buffer; after a failure it is still null, which LocalFree accepts.
    LocalFree(buffer);
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u' '))
        text.pop_back();
    return text;
}

} // namespace

std::int32_t numberOf(HRESULT hr)
{
    // The low 16 bits are the number: 0x800A01AD gives 429.
    if (FAILED(hr) && HRESULT_FACILITY(hr) == FACILITY_CONTROL)
        return HRESULT_CODE(hr);
    switch (hr) {
    case RPC_E_SERVER_DIED:
    case RPC_E_SERVER_DIED_DNE:
    case fromWin32(RPC_S_CALL_FAILED):
    case fromWin32(RPC_S_CALL_FAILED_DNE):
        // A server lost during a call gets one number, so handlers need to know only that one.
        return err::ServerUnavailable;
    default:
        return hresult(std::uint32_t(hr));
    }
}

void raiseHresult(HRESULT hr)
{
    const std::int32_t number = numberOf(hr);
    std::u16string description = standardDescription(number);
    if (description.empty())
        description = systemText(hr);
    raise(number, std::move(description));
}

void clearException(EXCEPINFO &info)
{
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    // Emptied so that a second call frees nothing twice.
    info = EXCEPINFO{};
}

void raiseException(EXCEPINFO &info, bool inProcess)
{
    auto fill = info.pfnDeferredFillIn;
    // Cleared before the call, so the filled structure no longer asks to be filled in.
    info.pfnDeferredFillIn = nullptr;
    if (fill && inProcess)
        fill(&info);
    std::int32_t number = err::Exception;
    // A failing scode wins over wCode; with neither, the general exception number stands.
    if (FAILED(info.scode))
        number = numberOf(info.scode);
    else if (info.wCode != 0)
        number = info.wCode;
    std::u16string description;
    if (info.bstrDescription)
        description.assign(reinterpret_cast<const char16_t *>(info.bstrDescription),
                           SysStringLen(info.bstrDescription));
    // Without a text of the server's own, the standard one of the number.
    if (description.empty())
        description = standardDescription(number);
    // The description is already copied, and raise does not return, so the server's texts must be
    // freed here.
    clearException(info);
    raise(number, std::move(description));
}

void raiseCreationFailure(HRESULT hr)
{
    switch (hr) {
    case CO_E_CLASSSTRING:
    case REGDB_E_CLASSNOTREG:
    case REGDB_E_READREGDB:
    case CLASS_E_CLASSNOTAVAILABLE:
    case CO_E_SERVER_EXEC_FAILURE:
    case CO_E_SERVER_STOPPING:
    case CO_E_APPNOTFOUND:
    case CO_E_APPDIDNTREG:
    case CO_E_DLLNOTFOUND:
    case CO_E_ERRORINDLL:
    case E_NOINTERFACE:
    case RPC_E_SERVER_DIED:
    case RPC_E_SERVER_DIED_DNE:
    case fromWin32(RPC_S_SERVER_UNAVAILABLE):
    case fromWin32(ERROR_FILE_NOT_FOUND):
    case fromWin32(ERROR_PATH_NOT_FOUND):
    case fromWin32(ERROR_MOD_NOT_FOUND):
    case fromWin32(ERROR_BAD_EXE_FORMAT):
        // raise leaves by an exception, so control does not fall into the default case.
        raise(err::CannotCreateObject);
    default:
        raiseHresult(hr);
    }
}

} // namespace automation::com
