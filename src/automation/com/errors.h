// Failures of COM calls, as the automation errors the program handles.
//
// Windows only.
#pragma once

#include <oaidl.h>

#include <cstdint>

namespace automation::com {

// The number a failed HRESULT reports. An HRESULT of the control facility
// (0x800Annnn), as automation servers report a numbered error, is that
// number (0x800A0035 is error 53); a server that died or cannot be reached is
// RPC_S_SERVER_UNAVAILABLE (0x800706BA); any other HRESULT keeps its value.
std::int32_t numberOf(HRESULT hr);

// Raises the failure an HRESULT reports, with the standard description of its
// number or, for other numbers, the system's text for the HRESULT.
[[noreturn]] void raiseHresult(HRESULT hr);

// Raises DISP_E_EXCEPTION as the server described it in `info`: the number
// of its scode, or its wCode, and its description, or the number's standard
// one where it gave none. Frees the texts of `info`.
//
// A server may defer filling `info` in (pfnDeferredFillIn). The function is
// called only for an object in this process (`inProcess`): across processes
// COM's stub calls it in the server's process, and a pointer that comes
// through anyway (Wine's stub passes it on unchanged) points into another
// process.
[[noreturn]] void raiseException(EXCEPINFO &info, bool inProcess);

// Frees the texts of an EXCEPINFO and empties it.
void clearException(EXCEPINFO &info);

// Raises the failure of creating an object: error 429 where the class is
// unknown, cannot be started or has no IDispatch; the HRESULT's failure otherwise.
[[noreturn]] void raiseCreationFailure(HRESULT hr);

// Raises the failure of `hr`, if it is one.
inline void check(HRESULT hr)
{
    if (FAILED(hr))
        raiseHresult(hr);
}

} // namespace automation::com
