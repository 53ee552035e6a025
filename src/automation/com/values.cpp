/*
 * Converts between the program's Variant and COM's VARIANT, BSTR and SAFEARRAY. For an outgoing
 * call, Arguments builds the argument array, params describes it to Invoke, and copyBack brings
 * what the object wrote into reference arguments back to the program. fromVariant handles the
 * other direction, for results and event arguments. Arguments owns the COM memory it builds and
 * frees it in clear, so it has to live until the call and copyBack are done.
 */
#include "automation/com/values.h"

#include "automation/com/errors.h"
#include "automation/error.h"

#include <cstring>

namespace automation::com {

// The length is passed along, so embedded null characters survive. Empty text still gives a
// non-null BSTR, so null means that memory ran out. The caller owns the result.
BSTR toBstr(std::u16string_view text)
{
    static_assert(sizeof(OLECHAR) == sizeof(char16_t));
    BSTR b = SysAllocStringLen(reinterpret_cast<const OLECHAR *>(text.data()), UINT(text.size()));
    if (!b)
        raiseHresult(E_OUTOFMEMORY);
    return b;
}

// COM treats a null BSTR as an empty string. The text is copied and the BSTR stays with its owner.
std::u16string fromBstr(BSTR text)
{
    if (!text)
        return {};
    return std::u16string(reinterpret_cast<const char16_t *>(text), SysStringLen(text));
}

// wchar_t has 16 bits on Windows, so code units carry over one to one, surrogate pairs included.
std::wstring toWide(std::u16string_view text)
{
    return std::wstring(text.begin(), text.end());
}

namespace {

// A one-dimensional array from index 0, its elements apart from its
// descriptor (as SafeArrayCreate makes them), so that a callee may resize it.
SAFEARRAY *newVector(VARTYPE type, std::size_t size)
{
    // The first number is the count, the second the lower bound: size 3 gives indices 0 to 2.
    SAFEARRAYBOUND bound{ULONG(size), 0};
    SAFEARRAY *a = SafeArrayCreate(type, 1, &bound);
    if (!a)
        raiseHresult(E_OUTOFMEMORY);
    return a;
}

SAFEARRAY *toArray(const std::vector<std::int16_t> &values)
{
    SAFEARRAY *a = newVector(VT_I2, values.size());
    if (!values.empty()) {
        void *data = nullptr;
        if (FAILED(SafeArrayAccessData(a, &data))) {
            // The array has no other owner yet, so it is destroyed before raising.
            SafeArrayDestroy(a);
            raiseHresult(E_UNEXPECTED);
        }
        std::memcpy(data, values.data(), values.size() * sizeof(short));
        SafeArrayUnaccessData(a);
    }
    return a;
}

SAFEARRAY *toArray(const std::vector<std::u16string> &values)
{
    SAFEARRAY *a = newVector(VT_BSTR, values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        LONG index = LONG(i);
        BSTR text =
            SysAllocStringLen(reinterpret_cast<const OLECHAR *>(values[i].data()), UINT(values[i].size()));
        // The array takes a copy of the element.
        const HRESULT hr = text ? SafeArrayPutElement(a, &index, text) : E_OUTOFMEMORY;
        // The array holds its own copy, so this one is freed on success and failure alike;
        // SysFreeString accepts null.
        SysFreeString(text);
        if (FAILED(hr)) {
            SafeArrayDestroy(a);
            raiseHresult(hr);
        }
    }
    return a;
}

// Checks that `a` is a one-dimensional array of `type` and gives its bounds.
std::pair<LONG, LONG> boundsOf(SAFEARRAY *a, VARTYPE type)
{
    VARTYPE actual = VT_EMPTY;
    LONG lower = 0, upper = -1;
    if (SafeArrayGetDim(a) != 1 || FAILED(SafeArrayGetVartype(a, &actual)) || actual != type ||
        FAILED(SafeArrayGetLBound(a, 1, &lower)) || FAILED(SafeArrayGetUBound(a, 1, &upper)))
        raise(err::DispTypeMismatch);
    return {lower, upper};
}

// An array's elements from its lower bound up; a null array has none.
std::vector<std::int16_t> int16sOf(SAFEARRAY *a)
{
    std::vector<std::int16_t> out;
    if (!a)
        return out;
    const auto [lower, upper] = boundsOf(a, VT_I2);
    // Arrays need not start at 0: bounds 1 and 3 give three elements, stored at 0 to 2.
    for (LONG i = lower; i <= upper; ++i) {
        short value = 0;
        check(SafeArrayGetElement(a, &i, &value));
        out.push_back(value);
    }
    return out;
}

std::vector<std::u16string> textsOf(SAFEARRAY *a)
{
    std::vector<std::u16string> out;
    if (!a)
        return out;
    const auto [lower, upper] = boundsOf(a, VT_BSTR);
    for (LONG i = lower; i <= upper; ++i) {
        BSTR value = nullptr; // a copy of the element
        check(SafeArrayGetElement(a, &i, &value));
        out.push_back(fromBstr(value));
        SysFreeString(value);
    }
    return out;
}

// The integer types without a Variant type of their own, which fromVariant brings to 32 bits.
bool isOtherInteger(VARTYPE type)
{
    switch (type) {
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
        return true;
    default:
        return false;
    }
}

} // namespace

// Reads a value directly or through its reference; a null reference gives an empty Variant. A type
// with VT_ARRAY set matches no case and raises a type mismatch.
Variant fromVariant(const VARIANT &value, const ObjectFor &objectFor)
{
    const VARTYPE type = V_VT(&value);
    const bool byRef = (type & VT_BYREF) != 0;
    if (byRef && !V_BYREF(&value))
        return {};
    switch (type & ~VT_BYREF) {
    case VT_EMPTY:
    case VT_NULL:
        return {};
    case VT_VARIANT:
        if (!byRef)
            break;
        // A reference to another VARIANT is followed by converting its target.
        return fromVariant(*V_VARIANTREF(&value), objectFor);
    case VT_I2:
        return Variant::int16(byRef ? *V_I2REF(&value) : V_I2(&value));
    case VT_I4:
        return Variant::int32(byRef ? *V_I4REF(&value) : V_I4(&value));
    case VT_BOOL:
        // VARIANT_TRUE is -1, but comparing with VARIANT_FALSE accepts any non-zero value as true.
        return Variant::boolean((byRef ? *V_BOOLREF(&value) : V_BOOL(&value)) != VARIANT_FALSE);
    case VT_BSTR:
        return Variant::text(fromBstr(byRef ? *V_BSTRREF(&value) : V_BSTR(&value)));
    case VT_DATE:
        return Variant::date(Date{byRef ? *V_DATEREF(&value) : V_DATE(&value)});
    case VT_DISPATCH: {
        IDispatch *p = byRef ? *V_DISPATCHREF(&value) : V_DISPATCH(&value);
        return p ? Variant::object(objectFor(p)) : Variant();
    }
    case VT_UNKNOWN: {
        IUnknown *p = byRef ? *V_UNKNOWNREF(&value) : V_UNKNOWN(&value);
        if (!p)
            return {};
        IDispatch *d = nullptr;
        if (FAILED(p->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&d))))
            raise(err::DispTypeMismatch);
        std::shared_ptr<Dispatch> object = objectFor(d);
        d->Release();
        return Variant::object(std::move(object));
    }
    case VT_ERROR:
        // This error code is how COM marks an omitted optional argument; other error values are
        // refused.
        if ((byRef ? *V_ERRORREF(&value) : V_ERROR(&value)) == DISP_E_PARAMNOTFOUND)
            return {};
        break;
    default:
        if (isOtherInteger(type & ~VT_BYREF)) {
            VARIANT wide;
            VariantInit(&wide);
            // Checks the range and follows references: an unsigned 65535 becomes 65535, while
            // 4000000000 exceeds 2147483647 and raises an overflow.
            const HRESULT hr = VariantChangeType(&wide, const_cast<VARIANT *>(&value), 0, VT_I4);
            if (hr == DISP_E_OVERFLOW)
                raise(err::Overflow);
            if (FAILED(hr))
                raise(err::DispTypeMismatch);
            return Variant::int32(V_I4(&wide));
        }
        break;
    }
    raise(err::DispTypeMismatch);
}

// Fills vars_ from the end, as IDispatch expects arguments last first: of three, the first lands
// in vars_[2] and the third in vars_[0]. slots_ keeps the program's order. Both have their full
// size from the start, because VARIANTs point into the slots.
Arguments::Arguments(std::vector<Variant> &args, const DispatchOf &dispatchOf)
    : args_(args), vars_(args.size()), slots_(args.size())
{
    // Done for all elements first, so that clear can handle an array filled only in part.
    for (auto &v : vars_)
        VariantInit(&v);
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const Variant &a = args[i];
            VARIANT &out = vars_[args.size() - 1 - i];
            Slot &slot = slots_[i];
            switch (a.type()) {
            case VarType::Empty:
                break;
            case VarType::Int16:
                V_I2(&out) = a.asInt16();
                V_VT(&out) = VT_I2;
                break;
            case VarType::Int32:
                V_I4(&out) = a.asInt32();
                V_VT(&out) = VT_I4;
                break;
            case VarType::Bool:
                V_BOOL(&out) = a.asBool() ? VARIANT_TRUE : VARIANT_FALSE;
                V_VT(&out) = VT_BOOL;
                break;
            case VarType::Text:
                // The type is set after the value: if toBstr raises, the VARIANT is still empty
                // and clear has nothing to free in it.
                V_BSTR(&out) = toBstr(a.asText());
                V_VT(&out) = VT_BSTR;
                break;
            case VarType::Date:
                V_DATE(&out) = a.asDate().value;
                V_VT(&out) = VT_DATE;
                break;
            case VarType::Object:
                // dispatchOf must return a pointer with a reference of its own, since clearing the
                // VARIANT releases one.
                V_DISPATCH(&out) = dispatchOf(a.asObject());
                V_VT(&out) = VT_DISPATCH;
                break;
            case VarType::Int16Ref:
                slot.int16 = a.asInt16();
                V_I2REF(&out) = &slot.int16;
                V_VT(&out) = VT_BYREF | VT_I2;
                break;
            case VarType::TextRef:
                slot.text = toBstr(a.asText());
                // The object may free this BSTR and store another; clear frees whichever the slot
                // holds then.
                V_BSTRREF(&out) = &slot.text;
                V_VT(&out) = VT_BYREF | VT_BSTR;
                break;
            case VarType::Int16ArrayRef:
                slot.array = toArray(a.int16Array());
                V_ARRAYREF(&out) = &slot.array;
                V_VT(&out) = VT_BYREF | VT_ARRAY | VT_I2;
                break;
            case VarType::TextArrayRef:
                slot.array = toArray(a.textArray());
                V_ARRAYREF(&out) = &slot.array;
                V_VT(&out) = VT_BYREF | VT_ARRAY | VT_BSTR;
                break;
            }
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws.
        clear();
        throw;
    }
}

Arguments::~Arguments()
{
    clear();
}

// Leaves everything empty, so running it again frees nothing twice.
void Arguments::clear() noexcept
{
    for (auto &v : vars_) {
        // A reference's target is a slot, freed below.
        if (!(V_VT(&v) & VT_BYREF))
            VariantClear(&v);
        VariantInit(&v);
    }
    for (auto &slot : slots_) {
        SysFreeString(slot.text);
        slot.text = nullptr;
        if (slot.array)
            SafeArrayDestroy(slot.array);
        slot.array = nullptr;
    }
}

// The returned structure points into this object and is valid as long as it lives.
DISPPARAMS *Arguments::params(bool propertyPut)
{
    params_.rgvarg = vars_.empty() ? nullptr : vars_.data();
    params_.cArgs = UINT(vars_.size());
    if (propertyPut) {
        if (vars_.empty())
            raise(err::BadParamCount);
        // The one name belongs to rgvarg[0], the program's last argument. For a put with an index
        // and a value, that is the value; the index stays unnamed.
        params_.rgdispidNamedArgs = &putId_;
        params_.cNamedArgs = 1;
    } else {
        params_.rgdispidNamedArgs = nullptr;
        params_.cNamedArgs = 0;
    }
    return &params_;
}

void Arguments::copyBack()
{
    // Arrays first: they are the only ones that can fail, and then nothing is written.
    std::vector<std::vector<std::int16_t>> int16s(args_.size());
    std::vector<std::vector<std::u16string>> texts(args_.size());
    for (std::size_t i = 0; i < args_.size(); ++i) {
        if (args_[i].type() == VarType::Int16ArrayRef)
            int16s[i] = int16sOf(slots_[i].array);
        else if (args_[i].type() == VarType::TextArrayRef)
            texts[i] = textsOf(slots_[i].array);
    }
    for (std::size_t i = 0; i < args_.size(); ++i) {
        const Variant &a = args_[i];
        switch (a.type()) {
        case VarType::Int16Ref:
            a.assignRef(std::int16_t(slots_[i].int16));
            break;
        case VarType::TextRef:
            a.assignRef(fromBstr(slots_[i].text));
            break;
        case VarType::Int16ArrayRef:
            // Replaces the whole array, so its size may change: if the object resized it from 2 to
            // 5 elements, the program sees 5. An array the object set to null comes back empty.
            a.int16Array() = std::move(int16s[i]);
            break;
        case VarType::TextArrayRef:
            a.textArray() = std::move(texts[i]);
            break;
        // Arguments passed by value have nothing to bring back.
        default:
            break;
        }
    }
}

} // namespace automation::com
