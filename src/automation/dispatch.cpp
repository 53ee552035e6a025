/*
 * Gives Dispatch its default answers, so an implementation must supply only invoke, and guards
 * Object's calls against an empty variable.
 */
#include "automation/dispatch.h"

#include "automation/error.h"

namespace automation {

Dispatch::~Dispatch() = default;

Variant Dispatch::invokeId(std::int32_t, std::vector<Variant> &)
{
    raise(err::MemberNotFound);
}

void Dispatch::setEventSink(EventSink)
{
    raise(err::MemberNotFound);
}

Variant Dispatch::invokeOnProperty(std::u16string_view property, std::u16string_view member, CallKind kind,
                                   std::vector<Variant> &args)
{
    // A separate empty list keeps the caller's args for the second call, where reference arguments
    // are updated.
    std::vector<Variant> none;
    const std::shared_ptr<Dispatch> object = invoke(property, CallKind::PropertyGet, none).asObject();
    if (!object)
        raise(err::ObjectNotSet);
    // The local shared_ptr holds the object until this call returns.
    return object->invoke(member, kind, args);
}

bool Dispatch::callableFromAnyThread() const
{
    return false;
}

Dispatch &Object::target() const
{
    if (!p_)
        raise(err::ObjectNotSet);
    return *p_;
}

} // namespace automation
