// Late-bound calls: by member name (property get, property put, method call)
// and by dispatch ID, with typed Variant arguments.
//
// Core of the automation layer: standard library only. Nothing outside the
// automation folder knows which transport carries a call.
#pragma once

#include "automation/variant.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace automation {

enum class CallKind { Method, PropertyGet, PropertyPut };

// Receives the events an object raises (by event name, with its arguments).
using EventSink = std::function<void(std::u16string_view event, std::vector<Variant> &args)>;

// An automation object. Arguments are passed in call order; a reference
// argument (Int16Ref, TextRef, array references) may be updated by the call.
// Failures are raised as AutomationError.
class Dispatch {
public:
    virtual ~Dispatch();

    virtual Variant invoke(std::u16string_view member, CallKind kind, std::vector<Variant> &args) = 0;

    // Call by dispatch ID. Objects without numbered members answer "member not found".
    virtual Variant invokeId(std::int32_t dispId, std::vector<Variant> &args);

    // Connects the object's events to a sink (one sink; an empty one disconnects).
    // Objects without events raise "member not found".
    virtual void setEventSink(EventSink sink);

    // Reads the object-valued property `property` (no arguments) and invokes
    // `member` on the object it gives, which is let go right after: what
    // Object::getObject(property) followed by one call on it does, the same
    // calls in the same order, with the same failures. A transport may carry
    // the two in one message.
    virtual Variant invokeOnProperty(std::u16string_view property, std::u16string_view member, CallKind kind,
                                     std::vector<Variant> &args);

    // Whether the object may be called from a thread other than the one that
    // made it, one call at a time, without that thread running an event loop
    // meanwhile. False unless the object's transport says so (an apartment-
    // bound object answers only on its own thread).
    virtual bool callableFromAnyThread() const;
};

// A module- or window-level object variable: empty ("Nothing") until set,
// released by assigning nothing. Calls on an empty variable raise error 91.
class Object {
public:
    Object() = default;
    Object(std::shared_ptr<Dispatch> p) : p_(std::move(p)) {} // NOLINT: like Set x = y

    explicit operator bool() const { return p_ != nullptr; }
    // False for an empty variable.
    bool callableFromAnyThread() const { return p_ && p_->callableFromAnyThread(); }
    const std::shared_ptr<Dispatch> &ptr() const { return p_; }
    void release() { p_.reset(); }

    template <typename... A> Variant call(std::u16string_view member, A &&...args) const
    {
        std::vector<Variant> v{Variant(std::forward<A>(args))...};
        return target().invoke(member, CallKind::Method, v);
    }
    template <typename... A> Variant get(std::u16string_view member, A &&...args) const
    {
        std::vector<Variant> v{Variant(std::forward<A>(args))...};
        return target().invoke(member, CallKind::PropertyGet, v);
    }
    // The last argument is the value assigned.
    template <typename... A> void put(std::u16string_view member, A &&...args) const
    {
        std::vector<Variant> v{Variant(std::forward<A>(args))...};
        target().invoke(member, CallKind::PropertyPut, v);
    }
    template <typename... A> Variant callId(std::int32_t dispId, A &&...args) const
    {
        std::vector<Variant> v{Variant(std::forward<A>(args))...};
        return target().invokeId(dispId, v);
    }
    // An object-valued property or method result, as an Object.
    template <typename... A> Object getObject(std::u16string_view member, A &&...args) const
    {
        return Object(get(member, std::forward<A>(args)...).asObject());
    }

    // One call on the object that an object-valued property gives, the object
    // let go right after: `db.via(u"NoteHistory").call(u"Add")` makes the
    // calls of `db.getObject(u"NoteHistory").call(u"Add")`.
    class ViaProperty {
    public:
        template <typename... A> Variant call(std::u16string_view member, A &&...args) const
        {
            return invoke(member, CallKind::Method, std::forward<A>(args)...);
        }
        template <typename... A> Variant get(std::u16string_view member, A &&...args) const
        {
            return invoke(member, CallKind::PropertyGet, std::forward<A>(args)...);
        }

    private:
        friend class Object;
        ViaProperty(Dispatch &owner, std::u16string_view property) : owner_(owner), property_(property) {}
        template <typename... A> Variant invoke(std::u16string_view member, CallKind kind, A &&...args) const
        {
            std::vector<Variant> v{Variant(std::forward<A>(args))...};
            return owner_.invokeOnProperty(property_, member, kind, v);
        }
        Dispatch &owner_;
        std::u16string_view property_;
    };
    ViaProperty via(std::u16string_view property) const { return ViaProperty(target(), property); }

private:
    Dispatch &target() const;
    std::shared_ptr<Dispatch> p_;
};

} // namespace automation
