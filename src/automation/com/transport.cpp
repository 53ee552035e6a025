/*
 * Turns a ProgID into a class ID, creates the object and hands its IDispatch to wrap; the register
 * functions give a factory callbacks that do so on demand.
 */
#include "automation/com/transport.h"

#include "automation/com/errors.h"
#include "automation/com/object.h"
#include "automation/com/values.h"

#include <objbase.h>
#include <wrl/client.h>

namespace automation::com {

std::shared_ptr<Dispatch> createObject(std::u16string_view progId)
{
    const std::wstring name = toWide(progId);
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(name.c_str(), &clsid);
    if (FAILED(hr))
        raiseCreationFailure(hr);
    Microsoft::WRL::ComPtr<IDispatch> object;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_PPV_ARGS(object.GetAddressOf()));
    // Success without an interface still counts as a failure and is reported as E_NOINTERFACE.
    if (FAILED(hr) || !object)
        raiseCreationFailure(FAILED(hr) ? hr : E_NOINTERFACE);
    return wrap(object.Get());
}

void registerProgId(ObjectFactory &factory, std::u16string progId)
{
    // The callback needs its own copy, since progId itself is moved into the factory.
    std::u16string id = progId;
    factory.registerProgId(std::move(progId), [id] { return createObject(id); });
}

void registerTransport(ObjectFactory &factory)
{
    for (const char16_t *progId :
         {u"ACTOLE.APPOBJECT", u"ACTOLE.DATABASE", u"ACTOLE.AUXCMDS", u"ACTEVENTLib.ActEvent"})
        registerProgId(factory, progId);
}

} // namespace automation::com
