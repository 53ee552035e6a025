/*
 * Connects a sink object to an event source and carries the calls it receives over to the
 * connecting thread's message loop. SinkObject::Invoke converts the arguments and pushes a Pending
 * entry; EventQueue posts a message to its window, whose windowProc calls deliver, and that runs
 * the program's sink. The connection and its sink object share SinkState, while queued entries
 * refer to it weakly. CallScope counts nested calls per thread: deliver stands back while the
 * count is above zero, and the end of the outermost scope posts the message again. After
 * closeEvents the queue drops late pushes.
 */
#include "automation/com/events.h"

#include "automation/com/errors.h"
#include "automation/error.h"
#include "automation/text.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>

using Microsoft::WRL::ComPtr;

namespace automation::com {

// What a connection shares with its sink object and the events queued for it.
struct SinkState {
    // Set before Advise, because the sink object's QueryInterface answers to this IID.
    IID iid = IID_NULL; // the source interface
    std::map<DISPID, std::u16string> names;
    ObjectFor objectFor;
    EventSink sink; // read and changed on the connecting thread only
    // Cleared when the connection ends. A source may still hold the sink object, and with it this
    // state, so a weak_ptr that locks does not prove that the connection stands.
    std::atomic<bool> connected{true};

    // A member without a recorded name is named by its number, sign included: -5 gives "#-5".
    // Widening char by char is enough for digits and a sign.
    std::u16string nameOf(DISPID id) const
    {
        auto it = names.find(id);
        if (it != names.end())
            return it->second;
        const std::string digits = std::to_string(id);
        return u"#" + std::u16string(digits.begin(), digits.end());
    }
};

namespace {

constexpr UINT deliverMessage = WM_APP + 0x51;
constexpr wchar_t windowClass[] = L"QuorvaneAutomationEvents";

// The number of CallScope objects alive on this thread; zero means that events may be delivered.
thread_local int callDepth = 0;

struct Pending {
    // Weak, so that a queued event does not keep the state of an ended connection alive.
    std::weak_ptr<SinkState> state;
    std::u16string name;
    std::vector<Variant> args;
};

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM w, LPARAM l);

// Finds the module that holds this code by the address of a static in it, which gives the right
// instance in a DLL as well as in an executable. The lookup leaves the module's reference count
// alone, so nothing has to be given back.
HINSTANCE thisModule()
{
    static const int anchor = 0;
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&anchor), &module);
    return module;
}

void registerWindowClass()
{
    // Runs once for all threads, as the class belongs to the process and each thread's queue makes
    // its own window of it. A class that is already registered counts as success; a failure is
    // remembered, and later calls raise again.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = windowProc;
        wc.hInstance = thisModule();
        wc.lpszClassName = windowClass;
        return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    if (!registered)
        raiseHresult(E_UNEXPECTED);
}

// The events queued on one thread, and the message-only window through which
// the thread's message loop delivers them.
class EventQueue {
public:
    EventQueue()
    {
        registerWindowClass();
        window_ =
            CreateWindowExW(0, windowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, thisModule(), nullptr);
        if (!window_)
            raiseHresult(HRESULT_FROM_WIN32(GetLastError()));
        // Lets windowProc find this queue. Messages sent while the window is being created find a
        // null here and go to DefWindowProcW.
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    // The last owner may be a sink object released on another thread, but a window can be
    // destroyed only by the thread that created it, hence the comparison.
    ~EventQueue()
    {
        if (window_ && GetWindowThreadProcessId(window_, nullptr) == GetCurrentThreadId())
            close();
    }

    // From any thread: queues an event and asks the message loop to deliver it.
    void push(Pending event)
    {
        // Holding the lock for the check and the insertion keeps close from slipping in between;
        // once it has cleared window_, the event is dropped.
        std::lock_guard lock(mutex_);
        if (!window_)
            return;
        pending_.push_back(std::move(event));
        postLocked();
    }

    // From the message loop: hands every queued event to its sink, unless a
    // call is under way (a call's wait may run the message loop).
    void deliver()
    {
        {
            std::lock_guard lock(mutex_);
            // Cleared before the queue is drained, so that an event pushed from now on posts a new
            // message instead of relying on this one.
            posted_ = false;
            // The message is used up without delivering anything. deferred_ records that, and
            // callEnded posts a replacement.
            if (callDepth > 0) {
                deferred_ = true;
                return;
            }
        }
        for (;;) {
            Pending event;
            {
                // The lock covers just the removal of one entry. The handler runs without it,
                // since it may cause another push or close on this thread, and std::mutex must not
                // be locked twice by one thread.
                std::lock_guard lock(mutex_);
                if (pending_.empty())
                    return;
                event = std::move(pending_.front());
                pending_.pop_front();
            }
            // Checked for each event, because an earlier handler in this loop may have ended the
            // connection of a later one.
            const std::shared_ptr<SinkState> state = event.state.lock();
            if (!state || !state->connected)
                continue;
            // Copied: the handler may change the sink or disconnect it.
            const EventSink sink = state->sink;
            if (!sink)
                continue;
            // Nothing may leave an event handler into the message loop.
            try {
                sink(event.name, event.args);
            } catch (const std::exception &e) {
                std::fprintf(stderr, "%s: uncaught failure: %s\n", toUtf8(event.name).c_str(), e.what());
            } catch (...) {
                std::fprintf(stderr, "%s: uncaught failure\n", toUtf8(event.name).c_str());
            }
        }
    }

    // The outermost call ended: what waited for it is delivered next.
    void callEnded()
    {
        // Posts rather than delivers, so handlers run from the message loop and not inside the
        // destructor of a CallScope.
        std::lock_guard lock(mutex_);
        if (!deferred_)
            return;
        deferred_ = false;
        if (!pending_.empty())
            postLocked();
    }

    // Takes the window out under the lock but destroys it after unlocking, because DestroyWindow
    // calls windowProc before it returns. Clearing the user data first keeps those messages away
    // from this queue. A second call finds no window and does nothing.
    void close()
    {
        HWND window = nullptr;
        {
            std::lock_guard lock(mutex_);
            window = window_;
            window_ = nullptr;
            pending_.clear();
        }
        if (window) {
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            DestroyWindow(window);
        }
    }

private:
    void postLocked()
    {
        // One message stands for the whole queue: three pushes in a row post once, as posted_
        // stays set until deliver clears it. If posting fails the flag stays false, and the next
        // push tries again. The caller holds mutex_.
        if (!posted_ && window_ && PostMessageW(window_, deliverMessage, 0, 0))
            posted_ = true;
    }

    HWND window_ = nullptr;
    std::mutex mutex_;
    std::deque<Pending> pending_;
    bool posted_ = false;
    bool deferred_ = false;
};

// Shared with the sink objects made on this thread, which may outlive closeEvents and still push.
thread_local std::shared_ptr<EventQueue> threadQueue;

// Makes the queue on first use, so its window belongs to the calling thread and its messages
// arrive in that thread's loop.
std::shared_ptr<EventQueue> queueOfThisThread()
{
    if (!threadQueue)
        threadQueue = std::make_shared<EventQueue>();
    return threadQueue;
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == deliverMessage) {
        if (auto *queue = reinterpret_cast<EventQueue *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            queue->deliver();
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

// The source interface a connection point serves and the names of its members.
struct Source {
    ComPtr<IConnectionPoint> point;
    IID iid = IID_NULL;
    std::map<DISPID, std::u16string> names;
};

// The default source interface of the object's class, as its type
// information describes it.
bool sourceFromClassInfo(IDispatch *object, IConnectionPointContainer *container, Source &out)
{
    ComPtr<IProvideClassInfo> info;
    ComPtr<ITypeInfo> coclass;
    if (FAILED(object->QueryInterface(IID_PPV_ARGS(info.GetAddressOf()))) ||
        FAILED(info->GetClassInfo(coclass.GetAddressOf())) || !coclass)
        return false;
    TYPEATTR *attr = nullptr;
    if (FAILED(coclass->GetTypeAttr(&attr)) || !attr)
        return false;
    const UINT implTypes = attr->cImplTypes;
    coclass->ReleaseTypeAttr(attr);

    ComPtr<ITypeInfo> events;
    // Both bits are required: a default interface that the class implements has just the first, a
    // further source interface just the second.
    constexpr INT defaultSource = IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE;
    for (UINT i = 0; i < implTypes && !events; ++i) {
        INT flags = 0;
        HREFTYPE ref = 0;
        if (SUCCEEDED(coclass->GetImplTypeFlags(i, &flags)) && (flags & defaultSource) == defaultSource &&
            SUCCEEDED(coclass->GetRefTypeOfImplType(i, &ref)))
            coclass->GetRefTypeInfo(ref, events.GetAddressOf());
    }
    if (!events || FAILED(events->GetTypeAttr(&attr)) || !attr)
        return false;
    out.iid = attr->guid;
    // Copied out because the attributes must be released before the loop that needs the count.
    const UINT functions = attr->cFuncs;
    events->ReleaseTypeAttr(attr);

    for (UINT i = 0; i < functions; ++i) {
        FUNCDESC *function = nullptr;
        if (FAILED(events->GetFuncDesc(i, &function)) || !function)
            continue;
        BSTR name = nullptr;
        UINT count = 0;
        // With room for one name, GetNames gives the member's own name and leaves out its
        // parameters.
        if (SUCCEEDED(events->GetNames(function->memid, &name, 1, &count)) && count == 1)
            out.names[function->memid] = fromBstr(name);
        SysFreeString(name);
        events->ReleaseFuncDesc(function);
    }
    // May fail after out has been partly filled, so the caller starts afresh with an empty Source
    // before it tries firstSource.
    return SUCCEEDED(container->FindConnectionPoint(out.iid, out.point.GetAddressOf())) && out.point;
}

// The object's first connection point, for an object without type information.
bool firstSource(IConnectionPointContainer *container, Source &out)
{
    ComPtr<IEnumConnectionPoints> points;
    ULONG fetched = 0;
    if (FAILED(container->EnumConnectionPoints(points.GetAddressOf())) || !points ||
        points->Next(1, out.point.GetAddressOf(), &fetched) != S_OK || fetched != 1 || !out.point)
        return false;
    return SUCCEEDED(out.point->GetConnectionInterface(&out.iid));
}

} // namespace

// The object the event source calls: it queues each event for the message loop.
class SinkObject final : public IDispatch {
public:
    SinkObject(std::shared_ptr<SinkState> state, std::shared_ptr<EventQueue> queue)
        : state_(std::move(state)), queue_(std::move(queue))
    {
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        // The source usually asks for its own event interface; a dispinterface is called through
        // IDispatch, so the same pointer serves.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == state_->iid) {
            *out = static_cast<IDispatch *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The count starts at 1, the reference that the connection takes over with Attach.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override
    {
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
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override
    {
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *result,
                                     EXCEPINFO *, UINT *argErr) override
    {
        // The handler runs after this call has returned, so the source gets an empty result.
        if (result)
            VariantInit(result);
        if (!state_->connected)
            return S_OK;
        try {
            std::vector<Variant> args;
            const UINT n = params ? params->cArgs : 0;
            for (UINT i = 0; i < n; ++i) {
                try {
                    // COM passes arguments last first, so reading from the end restores their
                    // order: with n = 3, i = 0 takes rgvarg[2], the first argument. Converting
                    // here also copies values that may not outlive the call.
                    args.push_back(fromVariant(params->rgvarg[n - 1 - i], state_->objectFor));
                } catch (const AutomationError &) {
                    // The position counts in the source's reversed array: for i = 0 of 3 it is 2.
                    if (argErr)
                        *argErr = n - 1 - i;
                    return DISP_E_TYPEMISMATCH;
                }
            }
            queue_->push(Pending{state_, state_->nameOf(id), std::move(args)});
            return S_OK;
        } catch (...) {
            // No C++ exception may cross the COM boundary into the source.
            return E_OUTOFMEMORY;
        }
    }

private:
    ~SinkObject() = default;

    std::atomic<ULONG> refs_{1};
    std::shared_ptr<SinkState> state_;
    std::shared_ptr<EventQueue> queue_;
};

CallScope::CallScope()
{
    ++callDepth;
}

CallScope::~CallScope()
{
    // With two nested scopes the inner end leaves the count at 1 and does nothing; the outer one
    // brings it to 0 and wakes the queue.
    if (--callDepth == 0 && threadQueue)
        threadQueue->callEnded();
}

bool inCall()
{
    return callDepth > 0;
}

EventConnection::EventConnection(IDispatch *object, EventSink sink, ObjectFor objectFor)
{
    // Each step below may be a call into the object's process.
    CallScope scope;
    ComPtr<IConnectionPointContainer> container;
    if (FAILED(object->QueryInterface(IID_PPV_ARGS(container.GetAddressOf()))) || !container)
        raise(err::MemberNotFound);
    Source source;
    if (!sourceFromClassInfo(object, container.Get(), source)) {
        source = Source{};
        if (!firstSource(container.Get(), source))
            raise(err::MemberNotFound);
    }

    // The state is complete before Advise, during which the source may already query the sink or
    // fire an event.
    state_ = std::make_shared<SinkState>();
    state_->iid = source.iid;
    state_->names = std::move(source.names);
    state_->objectFor = std::move(objectFor);
    state_->sink = std::move(sink);
    // Attach takes over the initial reference without adding one.
    sink_.Attach(new SinkObject(state_, queueOfThisThread()));
    check(source.point->Advise(sink_.Get(), &cookie_));
    point_ = std::move(source.point);
}

EventConnection::~EventConnection()
{
    // Comes before Unadvise, so that events fired during that call are ignored and those already
    // queued are skipped by deliver.
    if (state_)
        state_->connected = false;
    if (point_) {
        CallScope scope;
        // A source that has gone away has nothing left to disconnect.
        point_->Unadvise(cookie_);
    }
}

void EventConnection::setSink(EventSink sink)
{
    // deliver reads the sink for each event, so events already queued go to the new one.
    state_->sink = std::move(sink);
}

void closeEvents()
{
    if (threadQueue) {
        // Closed explicitly, because sink objects may share the queue and dropping this reference
        // need not destroy it.
        threadQueue->close();
        threadQueue.reset();
    }
}

} // namespace automation::com
