// The echo objects' class as type information, built in memory: the class
// with its default source interface, whose members name the events.
#pragma once

#include <oaidl.h>

#include <string>

namespace echo {

// The class's ITypeInfo (a new reference), made on first use.
HRESULT classTypeInfo(ITypeInfo **out);

// Writes the type library to `file` and registers it. Windows marshals any
// dispinterface with the standard IDispatch proxy; Wine's proxy for it needs
// the interface's registered type library, as an installer registers it.
// `forUser`: in the user's classes rather than the machine's.
HRESULT registerLibrary(const std::wstring &file, bool forUser);
void unregisterLibrary(bool forUser);

} // namespace echo
