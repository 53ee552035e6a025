/*
 * Builds a 64-bit type library that holds a dispinterface of events and a coclass with that
 * interface as its default source. Both public ways in go through build: classTypeInfo keeps the
 * class's type information for the process, while registerLibrary saves the library, loads it back
 * from the file and registers the loaded copy. The id, version 1.0, neutral locale and system kind
 * used for removal must stay in step with what build sets.
 */
#include "typelib.h"

#include "echo_ids.h"

#include <oleauto.h>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

// In oleaut32 since Windows Vista; mingw-w64's headers do not declare them.
extern "C" HRESULT WINAPI RegisterTypeLibForUser(ITypeLib *library, OLECHAR *path, OLECHAR *helpFolder);
extern "C" HRESULT WINAPI UnRegisterTypeLibForUser(REFGUID id, WORD major, WORD minor, LCID lcid,
                                                   SYSKIND kind);

namespace echo {

namespace {

constexpr GUID stdOleLibrary = {0x00020430, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct EventMember {
    DISPID id;
    const wchar_t *name;
};
// Each entry becomes a method with one 32-bit integer argument. A client that looks up an event's
// dispatch id in the type information gets the name given here.
constexpr EventMember events[] = {{pingEvent, L"Ping"}, {closeEvent, L"OnActUserWantsToClose"}};

// The library, to be saved as `file`, and its class's type information.
HRESULT build(const wchar_t *file, ICreateTypeLib2 **made, ITypeInfo **out)
{
    ComPtr<ICreateTypeLib2> library;
    HRESULT hr = CreateTypeLib2(SYS_WIN64, file, library.GetAddressOf());
    if (FAILED(hr))
        return hr;
    library->SetGuid(libraryId);
    library->SetVersion(1, 0);
    library->SetName(const_cast<LPOLESTR>(L"QuorvaneEchoLib"));

    // A dispinterface derives from IDispatch, as the standard library describes it.
    ComPtr<ITypeLib> stdole;
    ComPtr<ITypeInfo> dispatchInfo;
    // Needs version 2.0 of the standard library to be registered on the machine; otherwise build
    // fails here.
    if (FAILED(hr = LoadRegTypeLib(stdOleLibrary, 2, 0, LOCALE_NEUTRAL, stdole.GetAddressOf())) ||
        FAILED(hr = stdole->GetTypeInfoOfGuid(IID_IDispatch, dispatchInfo.GetAddressOf())))
        return hr;

    ComPtr<ICreateTypeInfo> source;
    if (FAILED(hr = library->CreateTypeInfo(const_cast<LPOLESTR>(L"_EchoEvents"), TKIND_DISPATCH,
                                            source.GetAddressOf())))
        return hr;
    source->SetGuid(eventsIid);
    // A reference handle belongs to the type information that issued it, so the coclass below
    // obtains one of its own instead of using this.
    HREFTYPE base = 0;
    if (FAILED(hr = source->AddRefTypeInfo(dispatchInfo.Get(), &base)) ||
        FAILED(hr = source->AddImplType(0, base)))
        return hr;
    // The position in the interface, counted from 0, and not the dispatch id, which travels in
    // memid.
    UINT index = 0;
    for (const auto &event : events) {
        ELEMDESC param{};
        param.tdesc.vt = VT_I4;
        param.paramdesc.wParamFlags = PARAMFLAG_FIN;
        FUNCDESC function{};
        function.memid = event.id;
        function.funckind = FUNC_DISPATCH;
        function.invkind = INVOKE_FUNC;
        function.callconv = CC_STDCALL;
        function.cParams = 1;
        // The descriptor merely points at param, so both must stay alive until AddFuncDesc
        // returns.
        function.lprgelemdescParam = &param;
        function.elemdescFunc.tdesc.vt = VT_VOID;
        // The method's name comes first, then one name for each parameter, so the count of 2 below
        // is 1 + cParams and has to change with it.
        LPOLESTR names[] = {const_cast<LPOLESTR>(event.name), const_cast<LPOLESTR>(L"value")};
        if (FAILED(hr = source->AddFuncDesc(index, &function)) ||
            FAILED(hr = source->SetFuncAndParamNames(index, names, 2)))
            return hr;
        ++index;
    }
    if (FAILED(hr = source->LayOut()))
        return hr;

    ComPtr<ICreateTypeInfo> coclass;
    ComPtr<ITypeInfo> sourceInfo;
    HREFTYPE sourceRef = 0;
    // The interface is laid out before the coclass refers to it. The flags mark it as one the
    // object calls on its clients, not one it implements, and as the default among those.
    if (FAILED(hr = library->CreateTypeInfo(const_cast<LPOLESTR>(L"Echo"), TKIND_COCLASS,
                                            coclass.GetAddressOf())) ||
        FAILED(hr = coclass->SetGuid(localClsid)) || FAILED(hr = source.As(&sourceInfo)) ||
        FAILED(hr = coclass->AddRefTypeInfo(sourceInfo.Get(), &sourceRef)) ||
        FAILED(hr = coclass->AddImplType(0, sourceRef)) ||
        FAILED(hr = coclass->SetImplTypeFlags(0, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) ||
        FAILED(hr = coclass->LayOut()))
        return hr;
    // The last step that can fail comes before the library is handed over, so on failure the
    // caller's library pointer is untouched and the ComPtr frees the library.
    if (FAILED(hr = coclass->QueryInterface(IID_ITypeInfo, reinterpret_cast<void **>(out))))
        return hr;
    *made = library.Detach();
    return S_OK;
}

} // namespace

HRESULT classTypeInfo(ITypeInfo **out)
{
    // Holds one reference for the rest of the process, and each caller gets another. After a
    // failed build it is still empty, so the next call tries again.
    static ComPtr<ITypeInfo> info;
    if (!out)
        return E_POINTER;
    if (!info) {
        ComPtr<ICreateTypeLib2> library;
        const HRESULT hr = build(L"QuorvaneEcho.tlb", library.GetAddressOf(), info.GetAddressOf());
        if (FAILED(hr))
            return hr;
    }
    *out = info.Get();
    (*out)->AddRef();
    return S_OK;
}

HRESULT registerLibrary(const std::wstring &file, bool forUser)
{
    ComPtr<ICreateTypeLib2> library;
    ComPtr<ITypeInfo> info;
    ComPtr<ITypeLib> saved;
    HRESULT hr;
    // The file has to be saved before it can be loaded. REGKIND_NONE loads without registering,
    // which leaves the choice between user and machine to the lines below.
    if (FAILED(hr = build(file.c_str(), library.GetAddressOf(), info.GetAddressOf())) ||
        FAILED(hr = library->SaveAllChanges()) ||
        FAILED(hr = LoadTypeLibEx(file.c_str(), REGKIND_NONE, saved.GetAddressOf())))
        return hr;
    // The registration functions take a path that is not const, hence the copy.
    std::wstring path = file;
    return forUser ? RegisterTypeLibForUser(saved.Get(), path.data(), nullptr)
                   : RegisterTypeLib(saved.Get(), path.data(), nullptr);
}

void unregisterLibrary(bool forUser)
{
    if (forUser)
        UnRegisterTypeLibForUser(libraryId, 1, 0, LOCALE_NEUTRAL, SYS_WIN64);
    else
        UnRegisterTypeLib(libraryId, 1, 0, LOCALE_NEUTRAL, SYS_WIN64);
}

} // namespace echo
