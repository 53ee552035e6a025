// Failures the contact manager raises (besides the call layer's own).
#pragma once

#include "automation/error.h"

#include <cstdint>

namespace cmhost {

namespace hosterr {
using automation::hresult;
// These values lie in COM's interface-specific facility, where codes from 0x0200 upward are left
// to each interface to define. Callers receive the numbers themselves, so renumbering one changes
// what existing programs see.
constexpr std::int32_t NoDatabase = hresult(0x80040201u);
constexpr std::int32_t NotOpened = hresult(0x80040202u);
constexpr std::int32_t Closed = hresult(0x80040203u);
constexpr std::int32_t UnknownField = hresult(0x80040204u);
// Raised when the lookup has no row to stand on; ContactNotFound is for an ID that was given or
// held but leads to no contact.
constexpr std::int32_t NoCurrentContact = hresult(0x80040205u);
constexpr std::int32_t ContactNotFound = hresult(0x80040206u);
constexpr std::int32_t OutOfRange = hresult(0x80040207u);
constexpr std::int32_t BadDateText = hresult(0x80040208u);
constexpr std::int32_t ContactLocked = hresult(0x80040209u);
constexpr std::int32_t NotEditing = hresult(0x8004020Au);
constexpr std::int32_t NoPendingRecord = hresult(0x8004020Bu);
constexpr std::int32_t BadLookupFile = hresult(0x8004020Cu);
constexpr std::int32_t BadCommand = hresult(0x8004020Du);
constexpr std::int32_t BadViewType = hresult(0x8004020Eu);
constexpr std::int32_t DatabaseError = hresult(0x8004020Fu);
constexpr std::int32_t BadValue = hresult(0x80040210u);
} // namespace hosterr

} // namespace cmhost
