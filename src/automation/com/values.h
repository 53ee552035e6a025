// Values between the automation layer and COM: texts as BSTRs, values as
// VARIANTs, and the arguments of one IDispatch call.
//
// Windows only.
#pragma once

#include "automation/dispatch.h"

#include <oaidl.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace automation::com {

// A text as a new BSTR (which may hold NULs); raises "out of memory" when it
// cannot be made.
BSTR toBstr(std::u16string_view text);
// A BSTR's text, NULs included; a null BSTR is the empty text.
std::u16string fromBstr(BSTR text);
// A text as a NUL-terminated wide string for the Windows API.
std::wstring toWide(std::u16string_view text);

// How objects cross: the IDispatch of an object passed to COM (a new
// reference, or a raised failure for an object COM cannot reach), and the
// object for an IDispatch received (which it references itself).
using DispatchOf = std::function<IDispatch *(const std::shared_ptr<Dispatch> &)>;
using ObjectFor = std::function<std::shared_ptr<Dispatch>(IDispatch *)>;

// A value received from COM (a result, an event's argument). References read
// as the value they refer to; Null reads as Empty; other integer types as a
// 32-bit integer (an overflow where it does not fit); a "missing" argument as
// Empty. Any other type (floating point, currency, arrays) is a type mismatch.
Variant fromVariant(const VARIANT &value, const ObjectFor &objectFor);

// The arguments of one call, in COM's order (the last one first). A
// by-reference argument points at a temporary of this object (a 16-bit
// integer, a BSTR, a one-dimensional SAFEARRAY of VT_I2 or VT_BSTR) that the
// callee may change or replace; after a successful call, copyBack writes the
// final values to the caller's variables. Everything made for the call is
// freed with this object, whatever the callee left in the temporaries.
class Arguments {
public:
    Arguments(std::vector<Variant> &args, const DispatchOf &dispatchOf);
    ~Arguments();
    Arguments(const Arguments &) = delete;
    Arguments &operator=(const Arguments &) = delete;

    // The parameters of IDispatch::Invoke; for a property put, the last
    // argument is the named argument DISPID_PROPERTYPUT.
    DISPPARAMS *params(bool propertyPut);
    // Writes the references' final values back; raises a type mismatch for an
    // array the callee replaced by one of another type or shape.
    void copyBack();

private:
    struct Slot {
        short int16 = 0;
        BSTR text = nullptr;
        SAFEARRAY *array = nullptr;
    };
    void clear() noexcept;

    std::vector<Variant> &args_;
    std::vector<VARIANT> vars_; // COM's order
    std::vector<Slot> slots_;   // call order
    DISPID putId_ = DISPID_PROPERTYPUT;
    DISPPARAMS params_{};
};

} // namespace automation::com
