// The echo object itself, shared by the files that implement it: echo.cpp
// (COM's interfaces, the connection point, the counters) and members.cpp
// (what each member does).
#pragma once

#include "echo.h"
#include "echo_ids.h"
#include "typelib.h"

#include <ocidl.h>
#include <olectl.h>
#include <wrl/client.h>

#include <atomic>
#include <map>
#include <vector>

namespace echo {

using Microsoft::WRL::ComPtr;

// Echo objects and connected sinks of this process.
extern std::atomic<long> objects;
extern std::atomic<long> sinks;

// The dispatch ID of a member's name (any case), or DISPID_UNKNOWN.
DISPID memberId(const wchar_t *name);

// The calls' arguments: positional ones in call order, after COM's reversed
// order and the named ones.
class Args {
public:
    explicit Args(DISPPARAMS *p) : p_(p) {}
    // In a property put with one argument, that argument is named, so the count is 0.
    UINT count() const { return p_ ? p_->cArgs - p_->cNamedArgs : 0; }
    // COM stores the arguments last to first, with the named ones in front. With three arguments,
    // one of them named, count() is 2, [0] is rgvarg[2] and [1] is rgvarg[1]. The index is not
    // checked, so callers compare it with count() first.
    VARIANT &operator[](UINT i) const { return p_->rgvarg[p_->cArgs - 1 - i]; }
    // Where the caller's puArgErr should point for argument i.
    UINT position(UINT i) const { return p_->cArgs - 1 - i; }

private:
    // Borrowed from the caller of Invoke and valid only during that call.
    DISPPARAMS *p_;
};

// Lives by its reference count, which starts at 1 for its creator and which its connection point
// shares. Clients enter through Invoke, which leaves the work to invoke(); events go the other
// way, from fire() to the sinks that Advise stored.
class EchoObject final : public IDispatch, public IConnectionPointContainer, public IProvideClassInfo {
public:
    explicit EchoObject(bool describesClass) : describesClass_(describesClass)
    {
        // The destructor and the members clear these variants, and VariantClear needs an
        // initialised one.
        VariantInit(&stored_);
        VariantInit(&value_);
        ++objects;
        lockModule();
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // Each base brings its own IUnknown. COM identity requires the same pointer for each
        // request for IUnknown, so it is taken from the IDispatch base in every case.
        if (iid == IID_IUnknown || iid == IID_IDispatch)
            *out = static_cast<IDispatch *>(this);
        else if (iid == IID_IConnectionPointContainer)
            *out = static_cast<IConnectionPointContainer *>(this);
        else if (iid == IID_IProvideClassInfo && describesClass_)
            *out = static_cast<IProvideClassInfo *>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override
    {
        // Reports no type information, so clients have to find members through GetIDsOfNames.
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **info) override
    {
        if (info)
            *info = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override
    {
        HRESULT hr = S_OK;
        // Goes on after an unknown name, so that every entry of ids is set, the unknown ones to
        // DISPID_UNKNOWN.
        for (UINT i = 0; i < count; ++i) {
            ids[i] = memberId(names[i]);
            if (ids[i] == DISPID_UNKNOWN)
                hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
                                     EXCEPINFO *info, UINT *argErr) override
    {
        // The members write to a local variant, as the caller may pass no result pointer.
        VARIANT out;
        VariantInit(&out);
        UINT bad = 0;
        const HRESULT hr = invoke(id, flags, params, out, info, bad);
        // The index of the bad argument has a meaning only for a type mismatch, so other failures
        // leave the caller's variable alone.
        if (hr == DISP_E_TYPEMISMATCH && argErr)
            *argErr = bad;
        // A plain copy hands over what the variant owns, so it must not be cleared afterwards.
        // Without a taker it is cleared instead: a Child call with no result pointer releases the
        // new object here.
        if (SUCCEEDED(hr) && result)
            *result = out;
        else
            VariantClear(&out);
        return hr;
    }

    // IConnectionPointContainer
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints **out) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid != eventsIid)
            return CONNECT_E_NOCONNECTION;
        *out = &point_;
        // Counts on the object itself, so a client that holds only the point keeps the whole
        // object alive.
        point_.AddRef();
        return S_OK;
    }

    // IProvideClassInfo
    HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo **out) override { return classTypeInfo(out); }

    // Calls each connected sink with one 32-bit argument and returns how many calls succeeded. A
    // sink that fails is not counted and does not stop the rest.
    long fire(DISPID event, long value)
    {
        // Copied: a sink may disconnect while it is called.
        std::vector<ComPtr<IDispatch>> targets;
        // Each copy holds a reference, so a sink that disconnects during the round still exists
        // when its turn comes.
        for (auto &[cookie, sink] : sinks_)
            targets.push_back(sink);
        long called = 0;
        for (auto &sink : targets) {
            VARIANT arg;
            V_VT(&arg) = VT_I4;
            V_I4(&arg) = value;
            DISPPARAMS params{&arg, nullptr, 1, 0};
            if (SUCCEEDED(sink->Invoke(event, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                       nullptr, nullptr, nullptr)))
                ++called;
        }
        return called;
    }

private:
    ~EchoObject()
    {
        // Takes off the sinks that were never disconnected, which keeps the process-wide count
        // right.
        sinks -= long(sinks_.size());
        VariantClear(&stored_);
        VariantClear(&value_);
        --objects;
        unlockModule();
    }

    // The connection point of the source interface, part of its object.
    class Point final : public IConnectionPoint {
    public:
        explicit Point(EchoObject &owner) : owner_(owner) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
        {
            if (!out)
                return E_POINTER;
            // The point answers with its own IUnknown and not its owner's; the way back to the
            // object is GetConnectionPointContainer.
            if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
                *out = static_cast<IConnectionPoint *>(this);
                AddRef();
                return S_OK;
            }
            *out = nullptr;
            return E_NOINTERFACE;
        }
        // The point is a member of its owner and has no lifetime of its own, so both counting
        // methods forward.
        ULONG STDMETHODCALLTYPE AddRef() override { return owner_.AddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return owner_.Release(); }
        HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID *iid) override
        {
            if (!iid)
                return E_POINTER;
            *iid = eventsIid;
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer **out) override
        {
            return owner_.QueryInterface(IID_PPV_ARGS(out));
        }
        HRESULT STDMETHODCALLTYPE Advise(IUnknown *sink, DWORD *cookie) override
        {
            if (!sink || !cookie)
                return E_POINTER;
            // As class libraries do: the sink must implement the source interface.
            ComPtr<IDispatch> events;
            // The source interface is a dispinterface, called through IDispatch's methods, so the
            // pointer can be kept as IDispatch. The reference from QueryInterface passes to the
            // ComPtr.
            if (FAILED(sink->QueryInterface(eventsIid, reinterpret_cast<void **>(events.GetAddressOf()))))
                return CONNECT_E_CANNOTCONNECT;
            *cookie = ++owner_.lastCookie_;
            owner_.sinks_[*cookie] = events;
            ++sinks;
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override
        {
            // An unknown cookie, or one used a second time, erases nothing and leaves the count
            // unchanged.
            if (owner_.sinks_.erase(cookie) == 0)
                return CONNECT_E_NOCONNECTION;
            --sinks;
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections **out) override
        {
            if (out)
                *out = nullptr;
            return E_NOTIMPL;
        }

    private:
        EchoObject &owner_;
    };

    // Does the work of one call: the result goes to out, exception details to info if it is not
    // null, and the position of a mismatched argument to bad.
    HRESULT invoke(DISPID id, WORD flags, DISPPARAMS *params, VARIANT &out, EXCEPINFO *info, UINT &bad);
    HRESULT twice(const Args &a, UINT &bad);

    std::atomic<ULONG> refs_{1};
    // False for objects made by Child: these refuse IProvideClassInfo.
    const bool describesClass_;
    // What Store keeps and Load returns; value_ serves the Value property in the same way.
    VARIANT stored_;
    VARIANT value_;
    // Takes the address of an object still under construction, which is fine because the point
    // only keeps the reference.
    Point point_{*this};
    // Connected sinks by cookie, each with a reference held.
    std::map<DWORD, ComPtr<IDispatch>> sinks_;
    DWORD lastCookie_ = 0;
};

} // namespace echo
