/*
 * Keeps one provider per ProgID and runs it afresh on each create, so the factory holds no created
 * objects.
 */
#include "automation/factory.h"

#include "automation/error.h"

namespace automation {

void ObjectFactory::registerProgId(std::u16string progId, Provider provider)
{
    providers_[std::move(progId)] = std::move(provider);
}

void ObjectFactory::unregisterProgId(std::u16string_view progId)
{
    // The map's transparent comparison finds a string_view without building a string; an
    // unregistered ProgID is ignored.
    auto it = providers_.find(progId);
    if (it != providers_.end())
        providers_.erase(it);
}

bool ObjectFactory::isRegistered(std::u16string_view progId) const
{
    return providers_.find(progId) != providers_.end();
}

Object ObjectFactory::create(std::u16string_view progId) const
{
    auto it = providers_.find(progId);
    if (it == providers_.end())
        raise(err::CannotCreateObject);
    // An AutomationError raised by the provider passes through unchanged.
    auto object = it->second();
    if (!object)
        raise(err::CannotCreateObject);
    return Object(std::move(object));
}

} // namespace automation
