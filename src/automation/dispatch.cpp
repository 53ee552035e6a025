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
