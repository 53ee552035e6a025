/*
 * Holds the state that all echo objects of a module share, and hands objects and their connection
 * point out to COM clients. Each object calls lockModule when it is made and unlockModule when it
 * is destroyed, so the hooks must be set before the first object exists or the host's count goes
 * wrong. createEcho is the way in for the class factory and for members that return a new object.
 */
#include "echo_object.h"

#include <new>

namespace echo {

std::atomic<long> objects{0};
std::atomic<long> sinks{0};

namespace {

// Both are null until setModuleHooks is called, and locking then does nothing.
ModuleHooks hooks{};

// IEnumConnectionPoints over an object's one connection point.
class PointEnumerator final : public IEnumConnectionPoints {
public:
    // next is 0 while the point is still to come and 1 or more once it is passed.
    PointEnumerator(ComPtr<IConnectionPoint> point, ULONG next) : point_(std::move(point)), next_(next) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IEnumConnectionPoints) {
            *out = static_cast<IEnumConnectionPoints *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, IConnectionPoint **out, ULONG *fetched) override
    {
        if (!out)
            return E_POINTER;
        ULONG n = 0;
        // Next(3) on a fresh enumerator gives one point, sets fetched to 1 and returns S_FALSE; a
        // second call gives none.
        if (count > 0 && next_ == 0) {
            out[0] = point_.Get();
            out[0]->AddRef();
            next_ = n = 1;
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        // Skip(1) from the start succeeds, Skip(2) returns S_FALSE; after either, Next finds
        // nothing.
        next_ += count;
        return next_ <= 1 ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        next_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumConnectionPoints **out) override
    {
        if (!out)
            return E_POINTER;
        *out = new PointEnumerator(point_, next_);
        return S_OK;
    }

private:
    ~PointEnumerator() = default;
    // The first reference belongs to the caller that receives the enumerator.
    std::atomic<ULONG> refs_{1};
    // The point counts its references on its owner, so this also keeps the echo object alive.
    ComPtr<IConnectionPoint> point_;
    ULONG next_;
};

} // namespace

HRESULT EchoObject::EnumConnectionPoints(IEnumConnectionPoints **out)
{
    if (!out)
        return E_POINTER;
    ComPtr<IConnectionPoint> point;
    FindConnectionPoint(eventsIid, point.GetAddressOf());
    *out = new PointEnumerator(point, 0);
    return S_OK;
}

long liveObjects()
{
    return objects;
}

long connectedSinks()
{
    return sinks;
}

void setModuleHooks(ModuleHooks h)
{
    hooks = h;
}

void lockModule()
{
    if (hooks.lock)
        hooks.lock();
}

void unlockModule()
{
    if (hooks.unlock)
        hooks.unlock();
}

HRESULT createEcho(bool describesClass, REFIID iid, void **out)
{
    if (!out)
        return E_POINTER;
    auto *object = new (std::nothrow) EchoObject(describesClass);
    if (!object)
        return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(iid, out);
    // Drops the reference from construction. If the interface was refused, this was the last one
    // and the object is destroyed here.
    object->Release();
    return hr;
}

} // namespace echo
