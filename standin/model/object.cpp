/*
 * Takes a call on an automation object through fixed steps: the failure check, the lower-case
 * name, then the object's own call().
 */
#include "model/object.h"

#include "model/errors.h"

#include "automation/qt/convert.h"

namespace cmhost {

using namespace automation;

namespace {

std::string lowerName(std::u16string_view member)
{
    std::string name;
    name.reserve(member.size());
    for (char16_t c : member) {
        // One character outside ASCII empties the whole name, not just that place.
        if (c >= 128)
            return {};
        name += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return name;
}

} // namespace

Variant HostObject::invoke(std::u16string_view member, CallKind kind, std::vector<Variant> &args)
{
    host_->checkFailure(member);
    const std::string name = lowerName(member);
    try {
        // Other exceptions, such as an AutomationError, pass through unchanged.
        return call(name, kind, args, member);
    } catch (const StoreError &e) {
        raise(hosterr::DatabaseError, us(QString::fromUtf8(e.what())));
    }
}

Variant text(const QString &t)
{
    return Variant::text(us(t));
}

} // namespace cmhost
