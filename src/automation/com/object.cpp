/*
 * Presents COM objects as Dispatch objects that are called by member name or dispatch ID. A call
 * by name gets its ID from idOf, then call packs the arguments, runs Invoke inside a CallScope,
 * writes reference arguments back and converts the result; an object among the results goes
 * through wrap and becomes a ComObject too. A registry shared by all threads lists the living
 * ComObjects with their threads, and releaseAll uses it to empty those of the current thread. An
 * emptied object stays valid but raises when it is called.
 */
#include "automation/com/object.h"

#include "automation/com/errors.h"
#include "automation/com/events.h"
#include "automation/com/values.h"
#include "automation/error.h"

#include <wrl/client.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace automation::com {

namespace {

class ComObject;

// Every object of this transport, with the thread that made it, so that an
// apartment that ends can release its thread's objects. Never destroyed:
// objects held in globals die after any local static.
struct Registry {
    std::mutex mutex;
    // Holds no ownership: the constructor adds the entry and the destructor removes it.
    std::map<ComObject *, DWORD> threads;
};
Registry &registry()
{
    static auto *r = new Registry;
    return *r;
}

// Member names compare without regard to ASCII case, as COM's do.
struct NameLess {
    using is_transparent = void;
    static char16_t folded(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }
    // Takes views, so that idOf can search the map without building a string. "Visible" and
    // "VISIBLE" share one entry; letters outside A to Z must match exactly.
    bool operator()(std::u16string_view a, std::u16string_view b) const
    {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char16_t x, char16_t y) { return folded(x) < folded(y); });
    }
};

// Adds a reference because Arguments puts the pointer into a VARIANT, and clearing that releases
// it. An object that has already been released gives a null pointer and is refused as well.
IDispatch *argumentOf(const std::shared_ptr<Dispatch> &object)
{
    IDispatch *p = dispatchOf(object);
    if (!p)
        raise(err::DispTypeMismatch, u"Only automation objects can be passed to an automation object.");
    p->AddRef();
    return p;
}

// Whether COM reaches the object through a proxy (in another apartment or
// process): only proxies implement IClientSecurity.
bool isProxy(IDispatch *object)
{
    ComPtr<IClientSecurity> security;
    return SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(security.GetAddressOf())));
}

class ComObject final : public Dispatch {
public:
    explicit ComObject(IDispatch *object) : object_(object), inProcess_(!isProxy(object))
    {
        std::lock_guard lock(registry().mutex);
        registry().threads[this] = GetCurrentThreadId();
    }
    // Leaves the registry before letting go of the interface, so releaseAll cannot find a
    // half-destroyed object. The lock is dropped first, since a release may destroy another
    // ComObject, which locks the registry itself.
    ~ComObject() override
    {
        {
            std::lock_guard lock(registry().mutex);
            registry().threads.erase(this);
        }
        release();
    }

    Variant invoke(std::u16string_view member, CallKind kind, std::vector<Variant> &args) override
    {
        // A late-bound caller cannot know whether a member it reads is a
        // property or a method, so it lets the object take either.
        const WORD flags = kind == CallKind::PropertyPut ? WORD(DISPATCH_PROPERTYPUT)
                                                         : WORD(DISPATCH_METHOD | DISPATCH_PROPERTYGET);
        return call(idOf(member), flags, args);
    }

    Variant invokeId(std::int32_t dispId, std::vector<Variant> &args) override
    {
        return call(dispId, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args);
    }

    void setEventSink(EventSink sink) override
    {
        // An empty sink disconnects. With a connection in place the sink is just exchanged, which
        // saves a new Advise and keeps queued events.
        if (!sink) {
            events_.reset();
            return;
        }
        if (events_) {
            events_->setSink(std::move(sink));
            return;
        }
        events_ = std::make_unique<EventConnection>(target(), std::move(sink), wrap);
    }

    IDispatch *get() const { return object_.Get(); }

    // Ends the events while the object is still referenced. It may run twice, from releaseAll and
    // then from the destructor; the second time there is nothing left to release.
    void release() noexcept
    {
        events_.reset();
        object_.Reset();
        ids_.clear();
    }

private:
    IDispatch *target() const
    {
        if (!object_)
            raise(err::Disconnected);
        return object_.Get();
    }

    DISPID idOf(std::u16string_view member)
    {
        if (auto it = ids_.find(member); it != ids_.end())
            return it->second;
        IDispatch *object = target();
        // GetIDsOfNames takes a non-const string, hence a modifiable copy that lives through the
        // call.
        std::wstring name = toWide(member);
        LPOLESTR names[] = {name.data()};
        DISPID id = DISPID_UNKNOWN;
        HRESULT hr;
        {
            CallScope scope;
            hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        }
        // Stands before the cache is filled, so a lookup rejected here is not remembered.
        check(hr);
        ids_.emplace(std::u16string(member), id);
        return id;
    }

    Variant call(DISPID id, WORD flags, std::vector<Variant> &args)
    {
        IDispatch *object = target();
        Arguments in(args, argumentOf);
        const bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
        DISPPARAMS *params = in.params(put);
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO exception{};
        UINT argError = 0;
        HRESULT hr;
        {
            // The inner block ends the scope right after Invoke, so the call no longer counts as
            // under way while errors and results are handled.
            CallScope scope;
            hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, params, put ? nullptr : &result,
                                &exception, &argError);
        }
        // Clears the result on all ways out, including the exceptions raised below.
        struct ResultGuard {
            VARIANT &v;
            ~ResultGuard() { VariantClear(&v); }
        } guard{result};
        if (hr == DISP_E_EXCEPTION)
            raiseException(exception, inProcess_);
        clearException(exception);
        check(hr);
        // Comes before the result is converted, so the caller's reference arguments are updated
        // even if the result has an unsupported type.
        in.copyBack();
        return fromVariant(result, wrap);
    }

    ComPtr<IDispatch> object_;
    const bool inProcess_;
    std::map<std::u16string, DISPID, NameLess> ids_;
    std::unique_ptr<EventConnection> events_;
};

} // namespace

// Makes a new ComObject each time, so two calls with one pointer give two objects, each with its
// own name cache and event connection.
std::shared_ptr<Dispatch> wrap(IDispatch *object)
{
    if (!object)
        return nullptr;
    return std::make_shared<ComObject>(object);
}

IDispatch *dispatchOf(const std::shared_ptr<Dispatch> &object)
{
    auto com = std::dynamic_pointer_cast<ComObject>(object);
    return com ? com->get() : nullptr;
}

// Works on a copy of the list, because a release must not run under the registry's lock. Each
// pointer is looked up again before use: if releasing A destroys B, B is gone from the registry
// and is skipped.
void releaseAll() noexcept
{
    const DWORD thread = GetCurrentThreadId();
    std::vector<ComObject *> objects;
    {
        std::lock_guard lock(registry().mutex);
        for (const auto &[object, owner] : registry().threads)
            if (owner == thread)
                objects.push_back(object);
    }
    // A release may let COM deliver a call that makes or drops an object.
    for (ComObject *object : objects) {
        {
            std::lock_guard lock(registry().mutex);
            if (!registry().threads.count(object))
                continue;
        }
        object->release();
    }
}

} // namespace automation::com
