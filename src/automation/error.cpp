/*
 * Builds the exception that carries every failure of this layer and pairs the known numbers with
 * their texts. Callers use raise, which looks up the standard text unless one is given, then
 * throws. Both forms never return, so a non-void function can end in one.
 */
#include "automation/error.h"

#include "automation/text.h"

namespace automation {

AutomationError::AutomationError(std::int32_t number, std::u16string description)
    : number_(number), description_(std::move(description))
{
    // Built here because what() is noexcept and only hands out a pointer. It reads description_,
    // since the parameter has been moved from. Number 13 with its standard text gives "automation
    // error 13: Type mismatch".
    what_ = "automation error " + std::to_string(number_) + ": " + toUtf8(description_);
}

std::u16string standardDescription(std::int32_t number)
{
    switch (number) {
    case err::Overflow:
        return u"Overflow";
    case err::TypeMismatch:
        return u"Type mismatch";
    case err::BadFileNameOrNumber:
        return u"Bad file name or number";
    case err::InternalError:
        return u"Internal error";
    case err::FileNotFound:
        return u"File not found";
    case err::PathFileAccess:
        return u"Path/File access error";
    case err::PathNotFound:
        return u"Path not found";
    case err::ObjectNotSet:
        return u"Object variable or With block variable not set";
    case err::CannotCreateObject:
        return u"ActiveX component can't create object";
    case err::Unexpected:
        return u"Catastrophic failure";
    case err::MemberNotFound:
        return u"Member not found.";
    // Differs from the text of number 13 by the final period, so the two mismatches stay distinct
    // in messages too.
    case err::DispTypeMismatch:
        return u"Type mismatch.";
    case err::UnknownName:
        return u"Unknown name.";
    case err::BadParamCount:
        return u"Invalid number of parameters.";
    case err::Exception:
        return u"Exception occurred.";
    case err::Disconnected:
        return u"The object invoked has disconnected from its clients.";
    case err::ServerUnavailable:
        return u"The RPC server is unavailable.";
    case err::OutOfMemory:
        return u"Not enough storage is available to complete this operation.";
    case err::AccessDenied:
        return u"Access is denied.";
    default:
        // An unlisted number is still raised, with an empty description.
        return {};
    }
}

void raise(std::int32_t number)
{
    throw AutomationError(number, standardDescription(number));
}

void raise(std::int32_t number, std::u16string description)
{
    throw AutomationError(number, std::move(description));
}

} // namespace automation
