// Automation over COM against the echo test server, in the test's process
// and in a process of its own: the cases shared with the D-Bus transport,
// and what COM adds (dispatch IDs, property puts, exceptions, types, releases).
#include "comtest.h"
#include "echotest.h"
#include "transport_cases.h"

#include "automation/com/object.h"
#include "automation/com/transport.h"
#include "automation/error.h"
#include "automation/factory.h"

#include <windows.h>

using namespace automation;
using comtest::errorOf;
using comtest::utf8;

namespace {

const auto *environment = testing::AddGlobalTestEnvironment(new comtest::EchoEnvironment);

class Transport : public testing::TestWithParam<comtest::EchoServer> {
protected:
    void SetUp() override { echo = Object(com::createObject(GetParam().progId)); }
    void TearDown() override { echo.release(); }
    Object echo;
};

INSTANTIATE_TEST_SUITE_P(Servers, Transport, testing::Values(comtest::inProcess, comtest::localServer),
                         comtest::serverName);

// A round trip alone would miss two wrong conversions that cancel each other, so the type the
// object saw on arrival is checked too.
TEST_P(Transport, ValuesKeepTheirType)
{
    for (const auto &c : cases::valueCases()) {
        SCOPED_TRACE(c.name);
        const Variant back = echo.call(u"Echo", c.value);
        EXPECT_EQ(back, c.value);
        // And on the way in: the object sees the type the caller passed.
        EXPECT_EQ(echo.call(u"ArgTypes", c.value).asText(),
                  std::u16string(1, cases::typeLetter(c.value.type())));
    }
}

// IDispatch takes its arguments in reverse order, so the transport has to turn the list round. Six
// different types in one call make any swap show in the string of letters.
TEST_P(Transport, ArgumentsArriveInCallOrder)
{
    EXPECT_EQ(
        echo.call(u"ArgTypes", I2(1), Text(u"x"), I4(2), Bool(true), DateV(Date{1.0}), Variant()).asText(),
        (std::u16string{cases::typeLetter(VarType::Int16), cases::typeLetter(VarType::Text),
                        cases::typeLetter(VarType::Int32), cases::typeLetter(VarType::Bool),
                        cases::typeLetter(VarType::Date), cases::typeLetter(VarType::Empty)}));
}

TEST_P(Transport, CallsAskAsLateBoundCallersDo)
{
    // A method call and a property get both let the object take either.
    constexpr std::int32_t methodOrGet = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    // Flags answers with the flags of the Invoke that reached it: DISPATCH_METHOD is 1 and
    // DISPATCH_PROPERTYGET 2, so call and get are both expected to send 3.
    EXPECT_EQ(echo.call(u"Flags"), I4(methodOrGet));
    EXPECT_EQ(echo.get(u"Flags"), I4(methodOrGet));
    EXPECT_EQ(echo.callId(4), I4(40));
    // Names are looked up without regard to case.
    EXPECT_EQ(echo.call(u"ECHO", I2(3)), I2(3));
    // A put passes its value as the named argument DISPID_PROPERTYPUT.
    echo.put(u"Value", Text(u"kept"));
    EXPECT_EQ(echo.get(u"Value"), Text(u"kept"));
}

// Twice changes its four arguments in place: it doubles the number, adds ! to the text and appends
// 7 and z to the arrays. The arrays come back longer than they went, so copying into the old
// elements would not be enough.
TEST_P(Transport, ReferencesComeBackUpdated)
{
    for (const auto &c : cases::referenceCases()) {
        SCOPED_TRACE(c.name);
        std::int16_t n = c.number;
        std::u16string t = c.text;
        std::vector<std::int16_t> ns = c.numbers;
        std::vector<std::u16string> ts = c.texts;
        EXPECT_EQ(echo.call(u"ArgTypes", Ref(n), Ref(t), Ref(ns), Ref(ts)).asText(),
                  (std::u16string{cases::typeLetter(VarType::Int16Ref), cases::typeLetter(VarType::TextRef),
                                  cases::typeLetter(VarType::Int16ArrayRef),
                                  cases::typeLetter(VarType::TextArrayRef)}));
        echo.call(u"Twice", Ref(n), Ref(t), Ref(ns), Ref(ts));
        // The product is an int and is narrowed to what a 16-bit variable can hold: 20000 would
        // double to 40000 and read as -25536.
        EXPECT_EQ(n, std::int16_t(c.number * 2));
        EXPECT_EQ(t, c.text + u"!");
        auto numbers = c.numbers;
        numbers.push_back(7);
        EXPECT_EQ(ns, numbers);
        auto texts = c.texts;
        texts.push_back(u"z");
        EXPECT_EQ(ts, texts);
        // A reference returned as the result reads as its value.
        EXPECT_EQ(echo.call(u"Echo", Ref(n)), I2(n));
        EXPECT_EQ(echo.call(u"Echo", Ref(t)), Text(t));
    }
}

// Values go back into the caller's variables only after the call has succeeded. All four kinds of
// reference that Twice takes are passed, so a write-back that stops halfway would show as well.
TEST_P(Transport, ReferencesAreNotWrittenWhenTheCallFails)
{
    std::int16_t n = 1;
    std::u16string t = u"a";
    std::vector<std::int16_t> ns{1};
    std::vector<std::u16string> ts{u"b"};
    // Changes all four, then fails.
    EXPECT_EQ(errorOf([&] { echo.call(u"TwiceAndFail", Ref(n), Ref(t), Ref(ns), Ref(ts)); }),
              hresult(0x80040999u));
    EXPECT_EQ(n, 1);
    EXPECT_EQ(t, u"a");
    EXPECT_EQ(ns, std::vector<std::int16_t>{1});
    EXPECT_EQ(ts, std::vector<std::u16string>{u"b"});
}

// The callee may put a new array in place of the one it was given, so size, lower bound and even
// the number of dimensions can differ on return.
TEST_P(Transport, ArraysTheCalleeReplaced)
{
    std::vector<std::int16_t> numbers{1, 2, 3};
    echo.call(u"Erase", Ref(numbers));
    EXPECT_TRUE(numbers.empty());

    std::vector<std::u16string> texts{u"a"};
    echo.call(u"Erase", Ref(texts));
    EXPECT_TRUE(texts.empty());

    // The elements from the new lower bound up.
    numbers = {9};
    // One element goes in and two come back under another lower bound, so neither the old size nor
    // a start at index 0 can be taken for granted.
    echo.call(u"Rebase", Ref(numbers));
    EXPECT_EQ(numbers, (std::vector<std::int16_t>{5, 6}));

    // A two-dimensional array fits no vector: a type mismatch, and the variable keeps its value.
    numbers = {9};
    EXPECT_EQ(errorOf([&] { echo.call(u"Reshape", Ref(numbers)); }), err::DispTypeMismatch);
    EXPECT_EQ(numbers, std::vector<std::int16_t>{9});
}

TEST_P(Transport, FailuresCarryNumberAndDescription)
{
    for (const auto &c : cases::failureCases()) {
        SCOPED_TRACE(c.name);
        std::u16string description;
        EXPECT_EQ(errorOf([&] { echo.call(u"Fail", I4(c.number), Text(c.description)); }, &description),
                  c.number);
        EXPECT_EQ(description, c.description);
    }
}

// FailLater raises an exception whose number and text are supplied only when the caller asks for
// them, through the fill-in function of EXCEPINFO. A caller that read the structure straight away
// would miss them.
TEST_P(Transport, ExceptionsFilledInWhenRead)
{
    // Wine's IDispatch stub neither calls the server's deferred fill-in nor
    // clears it: across processes the caller learns only that it failed.
    const bool filledIn = GetParam().inProcess || !comtest::underWine();
    for (const auto &c : cases::failureCases()) {
        SCOPED_TRACE(c.name);
        std::u16string description;
        const std::int32_t number =
            errorOf([&] { echo.call(u"FailLater", I4(c.number), Text(c.description)); }, &description);
        EXPECT_EQ(number, filledIn ? c.number : err::Exception);
        EXPECT_EQ(description, filledIn ? c.description : u"Exception occurred.");
    }
}

// One row of the table below: a member to call, what to pass it and the error expected. An Empty
// argument means a call without arguments, so a row cannot pass Empty itself.
struct ComFailure {
    const char *name;
    const char16_t *member;
    Variant argument;
    std::int32_t number;
    const char16_t *description; // null: any text but the empty one
};

TEST_P(Transport, ComFailures)
{
    // An exception uses its own code when it has one, and an HRESULT of the control facility gives
    // its low word, 0x35 or 53 for 0x800A0035. 0x80070005 is of another facility and stays whole,
    // while 0x80010007 becomes the error for an unavailable server.
    const ComFailure failures[] = {
        {"exception with neither scode nor wCode", u"Throw", Variant(), err::Exception, u"plain failure"},
        {"exception numbered by wCode", u"WCode", I4(1234), 1234, u"numbered by wCode"},
        {"HRESULT of the control facility", u"FailHr", I4(hresult(0x800A0035u)), err::FileNotFound,
         u"File not found"},
        {"other HRESULT", u"FailHr", I4(hresult(0x80070005u)), hresult(0x80070005u), nullptr},
        {"HRESULT of a dead server", u"FailHr", I4(hresult(0x80010007u)), err::ServerUnavailable,
         u"The RPC server is unavailable."},
        {"unknown member", u"NoSuchMember", Variant(), err::UnknownName, u"Unknown name."},
        {"argument of the wrong type", u"IsMe", I2(1), err::DispTypeMismatch, u"Type mismatch."},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.name);
        std::u16string description;
        EXPECT_EQ(errorOf(
                      [&] {
                          if (f.argument.isEmpty())
                              echo.call(f.member);
                          else
                              echo.call(f.member, f.argument);
                      },
                      &description),
                  f.number);
        if (f.description) {
            EXPECT_EQ(description, f.description);
        } else {
            EXPECT_FALSE(description.empty());
        }
    }
    // A dispatch ID the object does not know.
    EXPECT_EQ(errorOf([&] { echo.callId(5000); }), err::MemberNotFound);
}

// A Variant holds fewer types than a COM VARIANT, so results are converted where a value fits and
// refused where none does.
TEST_P(Transport, ResultsOfOtherTypes)
{
    struct Case {
        const char16_t *type;
        Variant value;       // expected, when number is 0
        std::int32_t number; // the failure expected
    };
    // UI1 widens to Int32, and a 64-bit integer is taken only if it fits 32 bits, else it is an
    // overflow. Null, a missing value and a null object all become Empty, a null string becomes
    // empty text, and doubles and arrays are type mismatches.
    const Case results[] = {
        {u"UI1", I4(200), 0},
        {u"I8Small", I4(-5), 0},
        {u"I8Big", Variant(), err::Overflow},
        {u"BoolOne", Bool(true), 0},
        {u"Null", Variant(), 0},
        {u"Missing", Variant(), 0},
        {u"NullText", Text(u""), 0},
        {u"NullObject", Variant(), 0},
        {u"R8", Variant(), err::DispTypeMismatch},
        {u"Array", Variant(), err::DispTypeMismatch},
    };
    for (const auto &r : results) {
        SCOPED_TRACE(utf8(r.type));
        Variant got;
        // errorOf gives 0 when nothing was raised, so 0 in the table stands for success. After a
        // failure got was never assigned, and its value is not compared.
        EXPECT_EQ(errorOf([&] { got = echo.call(u"Typed", Text(r.type)); }), r.number);
        if (r.number == 0) {
            EXPECT_EQ(got, r.value);
        }
    }
    // An IUnknown that has IDispatch is an object.
    Object unknown = echo.getObject(u"Typed", Text(u"Unknown"));
    EXPECT_EQ(unknown.call(u"Echo", I2(8)), I2(8));
}

TEST_P(Transport, ObjectsComeBackAsReferences)
{
    Object child = echo.getObject(u"Child");
    child.call(u"Store", I2(5));
    EXPECT_EQ(child.call(u"Load"), I2(5));
    EXPECT_EQ(echo.call(u"Load").type(), VarType::Empty); // a different object
    // Passed back, the reference names the same object in the server.
    EXPECT_EQ(child.call(u"IsMe", Variant::object(child.ptr())).asBool(), True16);
    EXPECT_EQ(echo.call(u"IsMe", Variant::object(child.ptr())).asBool(), False16);
    // The reference makes a full trip, out as an argument and back as a result; whatever wrapper
    // the client now holds, the server must still see the child.
    Object same = echo.getObject(u"Echo", Variant::object(child.ptr()));
    EXPECT_EQ(child.call(u"IsMe", Variant::object(same.ptr())).asBool(), True16);
    // An object of this process that is not a COM object cannot be passed.
    class Local : public Dispatch {
        Variant invoke(std::u16string_view, CallKind, std::vector<Variant> &) override { return {}; }
    };
    EXPECT_EQ(errorOf([&] { echo.call(u"IsMe", Variant::object(std::make_shared<Local>())); }),
              err::DispTypeMismatch);
}

TEST_P(Transport, ReleasesReachTheServer)
{
    const std::int32_t before = echo.call(u"Live").asInt32();
    Object child = echo.getObject(u"Child");
    Object grandchild = child.getObject(u"Child");
    EXPECT_EQ(echo.call(u"Live").asInt32(), before + 2);
    // The child holds the grandchild it stored.
    child.call(u"Store", Variant::object(grandchild.ptr()));
    // Drops only the client's reference; the one stored in the child keeps the grandchild alive,
    // so the count stays at before + 2.
    grandchild.release();
    EXPECT_EQ(echo.call(u"Live").asInt32(), before + 2);
    child.release();
    // The child's end releases what it stored, so both objects go at once. The count is read with
    // no wait, so a release must have arrived by the time the next call is served.
    EXPECT_EQ(echo.call(u"Live").asInt32(), before);
}

TEST_P(Transport, ObjectsLiveWhereTheirServerIs)
{
    const bool here = echo.call(u"ProcessId").asInt32() == std::int32_t(GetCurrentProcessId());
    EXPECT_EQ(here, GetParam().inProcess);
}

TEST(LocalServer, AnObjectTheServerDroppedIsDisconnected)
{
    Object echo(com::createObject(comtest::localServer.progId));
    Object child = echo.getObject(u"Child");
    // The client still holds its proxy after this; only the server's side of the child is gone.
    // The next call on it must fail with a different error from the one for a dead server.
    echo.call(u"Drop", Variant::object(child.ptr()));
    EXPECT_EQ(errorOf([&] { child.call(u"Load"); }), err::Disconnected);
    EXPECT_EQ(echo.call(u"Echo", I2(1)), I2(1)); // the others still served
}

TEST(LocalServer, AServerThatDiedIsUnavailable)
{
    // This test kills the server, so it uses a ProgID apart from the one the other tests call.
    Object echo(com::createObject(comtest::singleUseProgId));
    Object child = echo.getObject(u"Child");
    const DWORD pid = DWORD(echo.call(u"ProcessId").asInt32());
    // Stops the test here if the object lives in this process, which TerminateProcess would
    // otherwise end.
    ASSERT_NE(pid, GetCurrentProcessId());
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    ASSERT_NE(process, nullptr);
    ASSERT_TRUE(TerminateProcess(process, 9));
    // TerminateProcess returns before the process is gone, so without the wait the next call could
    // still reach it.
    WaitForSingleObject(process, 20000);
    CloseHandle(process);
    std::u16string description;
    EXPECT_EQ(errorOf([&] { echo.call(u"Echo", I2(1)); }, &description), err::ServerUnavailable);
    EXPECT_EQ(description, u"The RPC server is unavailable.");
    EXPECT_EQ(errorOf([&] { child.call(u"Load"); }), err::ServerUnavailable);
    // Releasing what is left of it neither hangs nor crashes.
    child.release();
    echo.release();
}

TEST(Creation, FailuresAreError429)
{
    // The braces need elements of one type, so the literal is made a std::u16string to match the
    // other.
    for (const std::u16string &progId :
         {std::u16string(u"QuorvaneTest.NoSuchClass"), comtest::missingServerProgId}) {
        SCOPED_TRACE(utf8(progId));
        std::u16string description;
        EXPECT_EQ(errorOf([&] { com::createObject(progId); }, &description), err::CannotCreateObject);
        EXPECT_EQ(description, u"ActiveX component can't create object");
    }
}

TEST(Creation, ThroughTheFactory)
{
    ObjectFactory factory;
    com::registerTransport(factory);
    for (const char16_t *progId :
         {u"ACTOLE.APPOBJECT", u"ACTOLE.DATABASE", u"ACTOLE.AUXCMDS", u"ACTEVENTLib.ActEvent"}) {
        SCOPED_TRACE(utf8(progId));
        EXPECT_TRUE(factory.isRegistered(progId));
        // No contact manager is installed here.
        EXPECT_EQ(errorOf([&] { factory.create(progId); }), err::CannotCreateObject);
    }
    com::registerProgId(factory, comtest::localServer.progId);
    Object echo = factory.create(comtest::localServer.progId);
    EXPECT_EQ(echo.call(u"Echo", Text(u"via the factory")), Text(u"via the factory"));
}

// Runs the same mixed calls several times and expects the allocation count to end where it began.
// Caller and server share one process here, so a block lost on either side counts.
TEST(InProcess, NothingLeaks)
{
    ASSERT_TRUE(comtest::bstrCacheOff()) << "run with OANOCACHE=1, or freed BSTRs stay in oleaut32's cache";
    Object echo(com::createObject(comtest::inProcess.progId));
    const std::int32_t liveBefore = echo.call(u"Live").asInt32();
    auto exercise = [&] {
        for (const auto &c : cases::valueCases())
            echo.call(u"Echo", c.value);
        for (const auto &c : cases::referenceCases()) {
            std::int16_t n = c.number;
            std::u16string t = c.text;
            std::vector<std::int16_t> ns = c.numbers;
            std::vector<std::u16string> ts = c.texts;
            echo.call(u"Twice", Ref(n), Ref(t), Ref(ns), Ref(ts));
            echo.call(u"Erase", Ref(ts));
            echo.call(u"Rebase", Ref(ns));
            errorOf([&] { echo.call(u"Reshape", Ref(ns)); });
        }
        for (const auto &c : cases::failureCases()) {
            errorOf([&] { echo.call(u"Fail", I4(c.number), Text(c.description)); });
            errorOf([&] { echo.call(u"FailLater", I4(c.number), Text(c.description)); });
        }
        errorOf([&] { echo.call(u"Throw"); });
        // Plain values where Twice expects references: arguments built for a call that is refused
        // must be freed as well.
        errorOf([&] { echo.call(u"Twice", Text(u"not a reference"), I2(0), I2(0), I2(0)); });
        for (const char16_t *type : {u"R8", u"Array", u"Unknown", u"I8Big", u"NullText"})
            errorOf([&] { echo.call(u"Typed", Text(type)); });
        Object child = echo.getObject(u"Child");
        child.call(u"Store", Text(u"held"));
        echo.call(u"IsMe", Variant::object(child.ptr()));
        // echo outlives the run and keeps this value, but each later run replaces it with the same
        // text, so the count stays level.
        echo.put(u"Value", Text(u"put"));
        echo.get(u"Value");
    };
    exercise(); // first calls make what lasts (names looked up, type information)
    const long before = comtest::allocations();
    // Three runs, so one block lost per run would put the count 3 too high.
    for (int i = 0; i < 3; ++i)
        exercise();
    EXPECT_EQ(comtest::allocations(), before);
    EXPECT_EQ(echo.call(u"Live").asInt32(), liveBefore);
}

} // namespace
