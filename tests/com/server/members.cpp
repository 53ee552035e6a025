/*
 * Carries out the calls that arrive at an echo object. memberId turns a name into a dispatch ID,
 * and EchoObject::invoke picks the member by that ID, checks and converts the arguments and fills
 * the result or the exception details. Two members finish after the call has returned and leave
 * state in this file for that: FailLater keeps its error texts until the caller asks for them, and
 * RaiseLater keeps its event until a timer fires in the thread's message loop.
 */
#include "echo_object.h"

#include "transport_cases.h"

#include <oleauto.h>

#include <cwchar>
#include <string>

using automation::VarType;
using automation::cases::typeLetter;

namespace echo {

namespace {

// Numbering starts at 1000 because invoke answers the IDs 1 to 999 by a rule of its own. A new
// member needs a value here, a row in memberNames and a case in invoke.
enum Member : DISPID {
    Echo = 1000,
    Flags,
    ArgTypes,
    Twice,
    Fail,
    Child,
    Store,
    Load,
    IsMe,
    Live,
    Value,
    FailLater,
    Throw,
    WCode,
    FailHr,
    Typed,
    Erase,
    Rebase,
    Reshape,
    Sinks,
    Raise,
    RaiseLater,
    Drop,
    ProcessId,
    TwiceAndFail,
};

struct MemberName {
    const wchar_t *name;
    DISPID id;
};
constexpr MemberName memberNames[] = {
    {L"Echo", Echo},
    {L"Flags", Flags},
    {L"ArgTypes", ArgTypes},
    {L"Twice", Twice},
    {L"Fail", Fail},
    {L"Child", Child},
    {L"Store", Store},
    {L"Load", Load},
    {L"IsMe", IsMe},
    {L"Live", Live},
    {L"Value", Value},
    {L"FailLater", FailLater},
    {L"Throw", Throw},
    {L"WCode", WCode},
    {L"FailHr", FailHr},
    {L"Typed", Typed},
    {L"Erase", Erase},
    {L"Rebase", Rebase},
    {L"Reshape", Reshape},
    {L"Sinks", Sinks},
    {L"Raise", Raise},
    {L"RaiseLater", RaiseLater},
    {L"Drop", Drop},
    {L"ProcessId", ProcessId},
    {L"TwiceAndFail", TwiceAndFail},
};

// An argument converted to a 32-bit integer or a text, as a server's
// parameter of that type would take it.
bool toLong(VARIANT &v, long &out)
{
    // Converts into a separate variant, so the caller's argument keeps its type: the text "12"
    // gives 12 and stays a text. A 32-bit integer owns no memory, so nothing is cleared.
    VARIANT c;
    VariantInit(&c);
    if (FAILED(VariantChangeType(&c, &v, 0, VT_I4)))
        return false;
    out = V_I4(&c);
    return true;
}

bool toText(VARIANT &v, std::wstring &out)
{
    VARIANT c;
    VariantInit(&c);
    if (FAILED(VariantChangeType(&c, &v, 0, VT_BSTR)))
        return false;
    // The length comes from the BSTR, so a zero character inside the text does not end it. The
    // converted copy is freed after this.
    out.assign(V_BSTR(&c), SysStringLen(V_BSTR(&c)));
    VariantClear(&c);
    return true;
}

// The caller owns the new BSTR. An empty text gives an empty BSTR, not a null one.
BSTR newText(const std::wstring &text)
{
    return SysAllocStringLen(text.data(), UINT(text.size()));
}

// Compares the whole type, with its by-reference and array bits: a 16-bit integer and a reference
// to one have different letters. A type outside the list, such as VT_R8, gives '?'.
char16_t letterOf(VARTYPE type)
{
    switch (type) {
    case VT_EMPTY:
        return typeLetter(VarType::Empty);
    case VT_I2:
        return typeLetter(VarType::Int16);
    case VT_I4:
        return typeLetter(VarType::Int32);
    case VT_BOOL:
        return typeLetter(VarType::Bool);
    case VT_BSTR:
        return typeLetter(VarType::Text);
    case VT_DATE:
        return typeLetter(VarType::Date);
    case VT_DISPATCH:
        return typeLetter(VarType::Object);
    case VT_BYREF | VT_I2:
        return typeLetter(VarType::Int16Ref);
    case VT_BYREF | VT_BSTR:
        return typeLetter(VarType::TextRef);
    case VT_BYREF | VT_ARRAY | VT_I2:
        return typeLetter(VarType::Int16ArrayRef);
    case VT_BYREF | VT_ARRAY | VT_BSTR:
        return typeLetter(VarType::TextArrayRef);
    default:
        return u'?';
    }
}

// The number a failure reports, as an automation server sets it: a small
// positive number is an error of the program (facility control), anything
// else an HRESULT.
HRESULT scodeOf(long number)
{
    // 7 becomes 0x800A0007. Negative numbers, 0 and those from 0x10000 up pass unchanged.
    if (number > 0 && number < 0x10000)
        return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, number);
    return HRESULT(number);
}

// Fills in the details if the caller wants them and returns DISP_E_EXCEPTION either way. The
// caller of Invoke owns both texts and frees them.
HRESULT exception(EXCEPINFO *info, HRESULT scode, WORD wCode, const std::wstring &description)
{
    if (info) {
        *info = EXCEPINFO{};
        info->scode = scode;
        info->wCode = wCode;
        info->bstrSource = SysAllocString(L"QuorvaneTest.Echo");
        info->bstrDescription = description.empty() ? nullptr : newText(description);
    }
    return DISP_E_EXCEPTION;
}

// FailLater's failure, kept until the caller asks for its texts.
struct Deferred {
    // There is one such record for the module, so the next FailLater replaces what an earlier one
    // left.
    HRESULT scode = S_OK;
    std::wstring description;
} deferred;

// Called by the client through pfnDeferredFillIn; it sets the code and both texts in the structure
// that invoke had zeroed.
HRESULT STDAPICALLTYPE fillIn(EXCEPINFO *info)
{
    info->scode = deferred.scode;
    info->bstrSource = SysAllocString(L"QuorvaneTest.Echo");
    info->bstrDescription = deferred.description.empty() ? nullptr : newText(deferred.description);
    return S_OK;
}

bool sameObject(IUnknown *a, IUnknown *b)
{
    // Two interface pointers of one object may differ, but their IUnknown pointers are equal by
    // COM's identity rule. A null on either side gives false.
    ComPtr<IUnknown> x, y;
    return a && b && SUCCEEDED(a->QueryInterface(IID_PPV_ARGS(x.GetAddressOf()))) &&
           SUCCEEDED(b->QueryInterface(IID_PPV_ARGS(y.GetAddressOf()))) && x.Get() == y.Get();
}

// RaiseLater's events, by timer.
struct LaterEvent {
    // Holds a reference, so the object outlives its client's last release until the event has
    // fired.
    ComPtr<IDispatch> object;
    DISPID event;
    long value;
};
// The key is the ID that SetTimer returned, which is also what the timer callback receives.
std::map<UINT_PTR, LaterEvent> laterEvents;

void CALLBACK fireLater(HWND, UINT, UINT_PTR timer, DWORD)
{
    // Windows timers repeat until they are killed; this one is wanted once.
    KillTimer(nullptr, timer);
    auto it = laterEvents.find(timer);
    if (it == laterEvents.end())
        return;
    // Taken out of the map before the event fires, because a sink may call RaiseLater again and
    // change the map meanwhile.
    LaterEvent later = std::move(it->second);
    laterEvents.erase(it);
    // The cast holds because RaiseLater, the one place that fills the map, stores an EchoObject as
    // IDispatch.
    static_cast<EchoObject *>(later.object.Get())->fire(later.event, later.value);
}

} // namespace

DISPID memberId(const wchar_t *name)
{
    for (const auto &m : memberNames)
        if (_wcsicmp(m.name, name) == 0)
            return m.id;
    return DISPID_UNKNOWN;
}

// Twice(ref 16-bit, ref text, ref 16-bit array, ref text array). The number
// array grows in place, the text array is replaced by a new one.
HRESULT EchoObject::twice(const Args &a, UINT &bad)
{
    constexpr VARTYPE types[] = {VT_BYREF | VT_I2, VT_BYREF | VT_BSTR, VT_BYREF | VT_ARRAY | VT_I2,
                                 VT_BYREF | VT_ARRAY | VT_BSTR};
    if (a.count() != 4)
        return DISP_E_BADPARAMCOUNT;
    // All four types are checked before anything is changed, so a mismatch leaves the caller's
    // variables as they were.
    for (UINT i = 0; i < 4; ++i)
        if (V_VT(&a[i]) != types[i]) {
            // Given in COM's reversed order: for the third of four arguments this is 1.
            bad = a.position(i);
            return DISP_E_TYPEMISMATCH;
        }
    // A reference to the caller's own variable: 21 becomes 42 there. The product is cut to 16
    // bits, so 20000 becomes -25536.
    short &number = *V_I2REF(&a[0]);
    number = short(number * 2);

    BSTR &text = *V_BSTRREF(&a[1]);
    // A null BSTR counts as an empty text and becomes "!".
    std::wstring longer(text ? text : L"", SysStringLen(text));
    longer += L'!';
    // The variable owns its BSTR, so the old one is freed before the new one takes its place.
    SysFreeString(text);
    text = newText(longer);

    SAFEARRAY *&numbers = *V_ARRAYREF(&a[2]);
    // These bounds describe an empty array, should they not be read.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(numbers, 1, &lower);
    SafeArrayGetUBound(numbers, 1, &upper);
    // One element more with the same lower bound: an array with bounds 0 to 2 gets 4 elements, and
    // the 7 goes to index 3.
    SAFEARRAYBOUND grown{ULONG(upper - lower + 2), lower};
    HRESULT hr = SafeArrayRedim(numbers, &grown);
    if (FAILED(hr))
        return hr;
    LONG last = upper + 1;
    short seven = 7;
    if (FAILED(hr = SafeArrayPutElement(numbers, &last, &seven)))
        return hr;

    SAFEARRAY *&texts = *V_ARRAYREF(&a[3]);
    SafeArrayGetLBound(texts, 1, &lower);
    SafeArrayGetUBound(texts, 1, &upper);
    // The new array starts at 0 whatever the old lower bound was. Bounds 1 to 2 give indexes 0 to
    // 2, with "z" at 2.
    SAFEARRAYBOUND bound{ULONG(upper - lower + 2), 0};
    SAFEARRAY *replaced = SafeArrayCreate(VT_BSTR, 1, &bound);
    for (LONG i = lower; i <= upper; ++i) {
        BSTR element = nullptr;
        LONG to = i - lower;
        // Reading yields a copy of the text and storing makes another, so this one is freed on
        // each turn.
        SafeArrayGetElement(texts, &i, &element);
        SafeArrayPutElement(replaced, &to, element);
        SysFreeString(element);
    }
    LONG end = upper - lower + 1;
    BSTR z = SysAllocString(L"z");
    SafeArrayPutElement(replaced, &end, z);
    SysFreeString(z);
    // Destroying the old array frees its texts too; the caller's variable then gets the new array.
    SafeArrayDestroy(texts);
    texts = replaced;
    return S_OK;
}

HRESULT EchoObject::invoke(DISPID id, WORD flags, DISPPARAMS *params, VARIANT &out, EXCEPINFO *info,
                           UINT &bad)
{
    const Args a(params);
    auto need = [&](UINT n) { return a.count() == n; };
    long number = 0, second = 0;
    std::wstring text;

    // Any ID from 1 to 999 answers with ten times itself, whatever the flags and arguments: 26
    // gives 260.
    if (id > 0 && id < 1000) {
        V_VT(&out) = VT_I4;
        V_I4(&out) = id * 10;
        return S_OK;
    }
    switch (id) {
    case Echo:
        // Follows a by-reference argument to its value, so the result does not point into the
        // caller's variables.
        return need(1) ? VariantCopyInd(&out, &a[0]) : DISP_E_BADPARAMCOUNT;
    case Flags:
        V_VT(&out) = VT_I4;
        V_I4(&out) = flags;
        return S_OK;
    case ArgTypes: {
        std::wstring letters;
        // Args gives call order, so the first letter stands for the first argument as the caller
        // wrote it.
        for (UINT i = 0; i < a.count(); ++i)
            letters += wchar_t(letterOf(V_VT(&a[i])));
        V_VT(&out) = VT_BSTR;
        V_BSTR(&out) = newText(letters);
        return S_OK;
    }
    case Twice:
        return twice(a, bad);
    case TwiceAndFail: {
        const HRESULT hr = twice(a, bad);
        // The caller's variables are already changed when the exception is reported; a failure of
        // twice itself is passed on as it is.
        return FAILED(hr) ? hr : exception(info, HRESULT(0x80040999), 0, L"changed, then failed");
    }
    case Fail:
    case FailLater:
        if (!need(2))
            return DISP_E_BADPARAMCOUNT;
        if (!toLong(a[0], number) || !toText(a[1], text)) {
            bad = a.position(0);
            return DISP_E_TYPEMISMATCH;
        }
        if (id == Fail)
            return exception(info, scodeOf(number), 0, text);
        deferred = {scodeOf(number), text};
        if (info) {
            *info = EXCEPINFO{};
            // The caller gets only this function, with code and texts still empty, and has to call
            // it to learn them.
            info->pfnDeferredFillIn = fillIn;
        }
        return DISP_E_EXCEPTION;
    case Throw:
        return exception(info, S_OK, 0, L"plain failure");
    case WCode:
        if (!need(1) || !toLong(a[0], number))
            return DISP_E_BADPARAMCOUNT;
        // The number travels in wCode and scode stays 0, as EXCEPINFO uses one or the other.
        return exception(info, S_OK, WORD(number), L"numbered by wCode");
    case FailHr:
        if (!need(1) || !toLong(a[0], number))
            return DISP_E_BADPARAMCOUNT;
        // Passed on unchanged, so 0 or a positive number counts as success, with an empty result.
        return HRESULT(number);
    case Child: {
        IDispatch *child = nullptr;
        const HRESULT hr = createEcho(false, IID_IDispatch, reinterpret_cast<void **>(&child));
        if (FAILED(hr))
            return hr;
        V_VT(&out) = VT_DISPATCH;
        // The result takes over the one reference that createEcho returned.
        V_DISPATCH(&out) = child;
        return S_OK;
    }
    case Store:
        if (!need(1))
            return DISP_E_BADPARAMCOUNT;
        // Frees the former value first. A stored object stays referenced until the next Store or
        // the end of this object.
        VariantClear(&stored_);
        return VariantCopyInd(&stored_, &a[0]);
    case Load:
        // Empty if nothing was stored. The caller gets a copy, so Load can be repeated.
        return VariantCopy(&out, &stored_);
    case IsMe:
        if (!need(1) || V_VT(&a[0]) != VT_DISPATCH) {
            bad = a.position(0);
            return DISP_E_TYPEMISMATCH;
        }
        V_VT(&out) = VT_BOOL;
        V_BOOL(&out) =
            sameObject(V_DISPATCH(&a[0]), static_cast<IDispatch *>(this)) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    case Live:
        V_VT(&out) = VT_I4;
        V_I4(&out) = objects;
        return S_OK;
    case Sinks:
        V_VT(&out) = VT_I4;
        V_I4(&out) = sinks;
        return S_OK;
    case ProcessId:
        V_VT(&out) = VT_I4;
        V_I4(&out) = long(GetCurrentProcessId());
        return S_OK;
    case Value:
        if (flags & DISPATCH_PROPERTYPUT) {
            // A put has exactly one argument, and it is named DISPID_PROPERTYPUT. Args skips named
            // arguments, so the value is read from rgvarg directly.
            if (!params || params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT ||
                params->cArgs != 1)
                return DISP_E_PARAMNOTOPTIONAL;
            VariantClear(&value_);
            return VariantCopyInd(&value_, &params->rgvarg[0]);
        }
        return VariantCopy(&out, &value_);
    case Typed: {
        if (!need(1) || !toText(a[0], text))
            return DISP_E_BADPARAMCOUNT;
        if (text == L"R8") {
            V_VT(&out) = VT_R8;
            V_R8(&out) = 1.5;
        } else if (text == L"UI1") {
            V_VT(&out) = VT_UI1;
            V_UI1(&out) = 200;
        } else if (text == L"I8Big") {
            V_VT(&out) = VT_I8;
            // 2 to the power of 40, too large for a 32-bit integer.
            V_I8(&out) = 1LL << 40;
        } else if (text == L"I8Small") {
            V_VT(&out) = VT_I8;
            V_I8(&out) = -5;
        } else if (text == L"Null") {
            V_VT(&out) = VT_NULL;
        } else if (text == L"BoolOne") {
            V_VT(&out) = VT_BOOL;
            // Neither VARIANT_TRUE, which is -1, nor VARIANT_FALSE: a caller that compares with -1
            // takes it for false.
            V_BOOL(&out) = 1;
        } else if (text == L"NullText") {
            V_VT(&out) = VT_BSTR;
            // By convention a null BSTR is an empty text.
            V_BSTR(&out) = nullptr;
        } else if (text == L"NullObject") {
            V_VT(&out) = VT_DISPATCH;
            V_DISPATCH(&out) = nullptr;
        } else if (text == L"Unknown") {
            IUnknown *child = nullptr;
            const HRESULT hr = createEcho(false, IID_IUnknown, reinterpret_cast<void **>(&child));
            if (FAILED(hr))
                return hr;
            V_VT(&out) = VT_UNKNOWN;
            V_UNKNOWN(&out) = child;
        } else if (text == L"Array") {
            V_VT(&out) = VT_ARRAY | VT_I2;
            V_ARRAY(&out) = SafeArrayCreateVector(VT_I2, 0, 2);
        } else if (text == L"Missing") {
            V_VT(&out) = VT_ERROR;
            // The value by which automation marks an omitted optional argument.
            V_ERROR(&out) = DISP_E_PARAMNOTFOUND;
        } else {
            return E_INVALIDARG;
        }
        return S_OK;
    }
    case Erase:
    case Rebase:
    case Reshape: {
        if (!need(1) || !(V_VT(&a[0]) & VT_BYREF) || !(V_VT(&a[0]) & VT_ARRAY)) {
            bad = a.position(0);
            return DISP_E_TYPEMISMATCH;
        }
        // Refers to the caller's array pointer, so what is assigned below appears in the caller's
        // variable. Erase leaves it null.
        SAFEARRAY *&array = *V_ARRAYREF(&a[0]);
        SafeArrayDestroy(array);
        array = nullptr;
        if (id == Rebase) {
            // Two elements from index 1, so the valid indexes are 1 and 2.
            SAFEARRAYBOUND bound{2, 1};
            array = SafeArrayCreate(VT_I2, 1, &bound);
            short five = 5, six = 6;
            LONG one = 1, two = 2;
            SafeArrayPutElement(array, &one, &five);
            SafeArrayPutElement(array, &two, &six);
        } else if (id == Reshape) {
            SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
            array = SafeArrayCreate(VT_I2, 2, bounds);
        }
        return S_OK;
    }
    case Raise:
        if (!need(2) || !toLong(a[0], number) || !toLong(a[1], second))
            return DISP_E_BADPARAMCOUNT;
        V_VT(&out) = VT_I4;
        // The sinks run before this call returns, so a client may be called back while it still
        // waits for the result.
        V_I4(&out) = fire(number, second);
        return S_OK;
    case RaiseLater: {
        if (!need(2) || !toLong(a[0], number) || !toLong(a[1], second))
            return DISP_E_BADPARAMCOUNT;
        // With no window, the callback runs only when this thread dispatches messages, so the
        // event cannot fire before the thread is back in a message loop.
        const UINT_PTR timer = SetTimer(nullptr, 0, 1, fireLater);
        if (!timer)
            return E_FAIL;
        laterEvents[timer] = LaterEvent{ComPtr<IDispatch>(static_cast<IDispatch *>(this)), number, second};
        return S_OK;
    }
    case Drop:
        // The null check comes last, once the type shows that the variant holds an object pointer.
        if (!need(1) || V_VT(&a[0]) != VT_DISPATCH || !V_DISPATCH(&a[0])) {
            bad = a.position(0);
            return DISP_E_TYPEMISMATCH;
        }
        return CoDisconnectObject(V_DISPATCH(&a[0]), 0);
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

} // namespace echo
