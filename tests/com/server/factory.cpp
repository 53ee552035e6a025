/*
 * Makes echo objects for COM through one static factory, which the module's registration code
 * hands out. Locks taken by clients go through the same hooks as living objects, so either keeps
 * the module in use.
 */
#include "factory.h"

#include "echo.h"

namespace echo {

namespace {

class Factory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory *>(this);
            // No AddRef is needed, since the count is fixed.
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Lives as long as the module: its references are not counted.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID iid, void **out) override
    {
        if (out)
            *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // The true lets these objects offer IProvideClassInfo.
        return createEcho(true, iid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        // Each lock needs its matching unlock, or the host's count never returns to zero.
        if (lock)
            lockModule();
        else
            unlockModule();
        return S_OK;
    }
};

} // namespace

IClassFactory *classFactory()
{
    static Factory factory;
    return &factory;
}

} // namespace echo
