// Failures raised by automation calls, conversions and file operations.
//
// This header belongs to the core of the automation layer and depends on the
// C++ standard library alone, so that a COM transport can be built on it where
// Qt is not available.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace automation {

// A failure: a 32-bit number (negative where the failure bit of an HRESULT is
// set) and a description, possibly empty.
class AutomationError : public std::exception {
public:
    AutomationError(std::int32_t number, std::u16string description);

    std::int32_t number() const noexcept { return number_; }
    const std::u16string &description() const noexcept { return description_; }
    const char *what() const noexcept override { return what_.c_str(); }

private:
    std::int32_t number_;
    std::u16string description_;
    std::string what_;
};

// HRESULT as the signed 32-bit number that a failed call reports.
constexpr std::int32_t hresult(std::uint32_t value)
{
    return static_cast<std::int32_t>(value);
}

// Numbers of the failures that this layer and the program raise themselves.
namespace err {
// Raised by the program's own operations (conversions, files, objects).
constexpr std::int32_t Overflow = 6;
constexpr std::int32_t TypeMismatch = 13;
constexpr std::int32_t BadFileNameOrNumber = 52;
constexpr std::int32_t InternalError = 51;
constexpr std::int32_t FileNotFound = 53;
constexpr std::int32_t PathFileAccess = 75;
constexpr std::int32_t PathNotFound = 76;
constexpr std::int32_t ObjectNotSet = 91;
constexpr std::int32_t CannotCreateObject = 429;
// Raised by the call layer (HRESULTs).
constexpr std::int32_t Unexpected = hresult(0x8000FFFFu);
constexpr std::int32_t MemberNotFound = hresult(0x80020003u);
constexpr std::int32_t DispTypeMismatch = hresult(0x80020005u);
constexpr std::int32_t UnknownName = hresult(0x80020006u);
constexpr std::int32_t BadParamCount = hresult(0x8002000Eu);
constexpr std::int32_t Exception = hresult(0x80020009u);
constexpr std::int32_t Disconnected = hresult(0x80010108u);
constexpr std::int32_t ServerUnavailable = hresult(0x800706BAu);
constexpr std::int32_t OutOfMemory = hresult(0x8007000Eu);
constexpr std::int32_t AccessDenied = hresult(0x80070005u);
} // namespace err

// The standard description for the numbers above (empty for others).
std::u16string standardDescription(std::int32_t number);

// Raises AutomationError with the number and its standard description.
[[noreturn]] void raise(std::int32_t number);
[[noreturn]] void raise(std::int32_t number, std::u16string description);

} // namespace automation
