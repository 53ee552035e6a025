/*
 * Stands between the program and its automation objects, so that calls can be counted, timed and
 * interrupted. The providers registered for the application and database wrap what the transport
 * creates, and an object returned by a wrapped call is wrapped in turn, so the tap follows the
 * program from object to object. The wrappers share one CallTap. A call is counted first, which
 * runs the test's hook, then forwarded, and its result wrapped.
 */
#include "calltap.h"

#include "automation/dbus/transport.h"

#include <chrono>

namespace testing {

using automation::Dispatch;
using automation::Variant;

namespace {

class TappedObject : public Dispatch {
public:
    TappedObject(std::shared_ptr<Dispatch> inner, std::shared_ptr<CallTap> tap, std::u16string name)
        : inner_(std::move(inner)), tap_(std::move(tap)), name_(std::move(name))
    {
    }

    Variant invoke(std::u16string_view member, automation::CallKind kind, std::vector<Variant> &args) override
    {
        // Counting comes first so that the hook runs before anything is sent; if the hook throws,
        // the inner object never sees the call.
        count(member);
        if (!tap_->timing)
            return wrapResult(inner_->invoke(member, kind, args), member);
        const auto start = std::chrono::steady_clock::now();
        Variant result = inner_->invoke(member, kind, args);
        time(member, start);
        return wrapResult(std::move(result), member);
    }
    // Two calls of the design, whether or not they travel together: the
    // property's, then the member's on the object it gives.
    Variant invokeOnProperty(std::u16string_view property, std::u16string_view member,
                             automation::CallKind kind, std::vector<Variant> &args) override
    {
        // Nothing is counted here before this return, so `chained` covers only pairs forwarded as
        // one call.
        if (tap_->apart)
            return Dispatch::invokeOnProperty(property, member, kind, args);
        ++tap_->chained;
        // A read of NoteHistory with Add on it raises `calls` by two and `chained` by one. The
        // hook runs twice, both times before the pair is sent, and the second time `object` is
        // NoteHistory.
        count(property);
        count(member, property);
        if (!tap_->timing)
            return wrapResult(inner_->invokeOnProperty(property, member, kind, args), member);
        const auto start = std::chrono::steady_clock::now();
        Variant result = inner_->invokeOnProperty(property, member, kind, args);
        time(member, start);
        return wrapResult(std::move(result), member);
    }
    Variant invokeId(std::int32_t dispId, std::vector<Variant> &args) override
    {
        count(u"#id");
        return wrapResult(inner_->invokeId(dispId, args), u"#id");
    }
    void setEventSink(automation::EventSink sink) override { inner_->setEventSink(std::move(sink)); }
    bool callableFromAnyThread() const override { return inner_->callableFromAnyThread(); }

private:
    // `object`: the object called, when not this one.
    void count(std::u16string_view member, std::u16string_view object = {})
    {
        const std::int64_t n = ++tap_->calls;
        if (tap_->before) {
            tap_->object = object.empty() ? name_ : std::u16string(object);
            tap_->before(n, member);
        }
    }
    void time(std::u16string_view member, std::chrono::steady_clock::time_point start)
    {
        // The clock is read before the map is touched, which keeps the bookkeeping out of the
        // figure. A call that throws never gets here: it is counted but not timed.
        const std::int64_t ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                .count();
        tap_->nanosecondsInCalls += ns;
        auto it = tap_->members.find(member);
        if (it == tap_->members.end())
            it = tap_->members.emplace(std::u16string(member), CallTap::Member{}).first;
        ++it->second.calls;
        it->second.nanoseconds += ns;
    }
    Variant wrapResult(Variant result, std::u16string_view member)
    {
        // Null objects and plain values pass through unwrapped, so a caller's null test still
        // works.
        if (result.type() == automation::VarType::Object && result.asObject())
            return Variant::object(
                std::make_shared<TappedObject>(result.asObject(), tap_, std::u16string(member)));
        return result;
    }

    std::shared_ptr<Dispatch> inner_;
    std::shared_ptr<CallTap> tap_;
    std::u16string name_;
};

} // namespace

void registerTappedTransport(automation::ObjectFactory &factory, automation::ObjectFactory &transport,
                             const std::shared_ptr<CallTap> &tap)
{
    // The real providers go into a factory of their own, so a tapped provider can ask for the same
    // ProgID without reaching itself.
    automation::dbus::registerTransport(transport);
    for (const std::u16string progId : {u"ACTOLE.APPOBJECT", u"ACTOLE.DATABASE"})
        factory.registerProgId(progId, [&transport, tap, progId] {
            return std::static_pointer_cast<Dispatch>(
                std::make_shared<TappedObject>(transport.create(progId).ptr(), tap, progId));
        });
    for (const std::u16string progId : {u"ACTEVENTLib.ActEvent", u"ACTOLE.AUXCMDS"})
        factory.registerProgId(progId, [&transport, progId] { return transport.create(progId).ptr(); });
}

} // namespace testing
