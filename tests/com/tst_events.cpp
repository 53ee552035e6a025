// Events of COM objects through their connection points: named after the
// object's type information, delivered from the message loop and never
// inside a call, and gone once disconnected. Against the echo test server, in
// the test's process and in a process of its own.
#include "comtest.h"
#include "echotest.h"

#include "automation/com/transport.h"
#include "automation/error.h"

using namespace automation;
using comtest::errorOf;
using comtest::pumpUntil;

namespace {

// Runs during static initialization, ahead of RUN_ALL_TESTS. GoogleTest owns the environment and
// deletes it.
const auto *environment = testing::AddGlobalTestEnvironment(new comtest::EchoEnvironment);

// These must match the ids in the server's type information, which the tests expect to name 1 Ping
// and 23 OnActUserWantsToClose.
constexpr std::int32_t pingEvent = 1;
constexpr std::int32_t closeEvent = 23;

struct Recorded {
    std::u16string name;
    std::vector<Variant> args;
};

// Runs each test against both servers. The sink count is taken before a test connects anything, so
// the tests compare with that starting value and do not rely on it being zero.
class Events : public testing::TestWithParam<comtest::EchoServer> {
protected:
    void SetUp() override
    {
        echo = Object(com::createObject(GetParam().progId));
        sinksBefore = sinks();
    }
    // Members are destroyed in reverse order, so `events` would go before `echo`, whose sink may
    // still refer to it. Releasing the object first disconnects that sink.
    void TearDown() override { echo.release(); }

    std::int32_t sinks() const { return echo.call(u"Sinks").asInt32(); }
    EventSink recorder(std::vector<Recorded> &into)
    {
        // The sink holds a reference, so `into` must live as long as the connection. The name
        // arrives as a view and is copied to outlast the event.
        return [&into](std::u16string_view name, std::vector<Variant> &args) {
            into.push_back({std::u16string(name), args});
        };
    }

    Object echo;
    std::int32_t sinksBefore = 0;
    std::vector<Recorded> events;
};

INSTANTIATE_TEST_SUITE_P(Servers, Events, testing::Values(comtest::inProcess, comtest::localServer),
                         comtest::serverName);

TEST_P(Events, DeliveredFromTheMessageLoopNeverInsideACall)
{
    echo.ptr()->setEventSink(recorder(events));
    EXPECT_EQ(sinks(), sinksBefore + 1);
    // The object fires while the call is under way.
    EXPECT_EQ(echo.call(u"Raise", I4(closeEvent), I4(5)), I4(1));
    // Has to be checked before the loop is pumped: the event has been fired by now, but must still
    // be waiting.
    EXPECT_TRUE(events.empty());
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 1; }));
    EXPECT_EQ(events[0].name, u"OnActUserWantsToClose");
    EXPECT_EQ(events[0].args, std::vector<Variant>{I4(5)});

    echo.call(u"Raise", I4(pingEvent), I4(7));
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events[1].name, u"Ping");
    EXPECT_EQ(events[1].args, std::vector<Variant>{I4(7)});
}

TEST_P(Events, FiredFromTheServersLoopArrive)
{
    echo.ptr()->setEventSink(recorder(events));
    echo.call(u"RaiseLater", I4(closeEvent), I4(3));
    // The call may return before the event is fired, so its arrival is awaited and nothing is
    // checked in between.
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 1; }));
    EXPECT_EQ(events[0].name, u"OnActUserWantsToClose");
    EXPECT_EQ(events[0].args, std::vector<Variant>{I4(3)});
}

TEST_P(Events, WithoutTypeInformationNamedByDispatchId)
{
    Object child = echo.getObject(u"Child");
    child.ptr()->setEventSink(recorder(events));
    EXPECT_EQ(child.call(u"Raise", I4(closeEvent), I4(1)), I4(1));
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 1; }));
    // With no name to look up, the sink gets the dispatch id in decimal after a number sign: 23
    // becomes #23.
    EXPECT_EQ(events[0].name, u"#23");
}

TEST_P(Events, DisconnectingDropsEventsNotYetDelivered)
{
    echo.ptr()->setEventSink(recorder(events));
    echo.call(u"Raise", I4(closeEvent), I4(1)); // queued for the message loop
    echo.ptr()->setEventSink({});
    EXPECT_EQ(sinks(), sinksBefore);
    // The answer is 0 now that no sink is connected, against 1 in the first test.
    EXPECT_EQ(echo.call(u"Raise", I4(closeEvent), I4(2)), I4(0));
    // Gives the event queued before the disconnection its chance to arrive. There is no condition
    // to wait for, as the test expects nothing.
    comtest::pumpPending();
    EXPECT_TRUE(events.empty());
}

TEST_P(Events, ReleasingTheObjectDisconnectsIt)
{
    Object child = echo.getObject(u"Child");
    child.ptr()->setEventSink(recorder(events));
    // The child's sink counts in the same total that the parent reports, so the parent can still
    // be asked once the child is released.
    EXPECT_EQ(sinks(), sinksBefore + 1);
    child.release();
    EXPECT_EQ(sinks(), sinksBefore);
}

TEST_P(Events, ASecondSinkReplacesTheFirst)
{
    std::vector<Recorded> second;
    echo.ptr()->setEventSink(recorder(events));
    echo.ptr()->setEventSink(recorder(second));
    // One more and not two: the first sink is disconnected when the second is set.
    EXPECT_EQ(sinks(), sinksBefore + 1);
    echo.call(u"Raise", I4(closeEvent), I4(1));
    ASSERT_TRUE(pumpUntil([&] { return second.size() == 1; }));
    EXPECT_TRUE(events.empty());
}

TEST_P(Events, AHandlerMayCallTheObject)
{
    // Each event makes the object fire the next one from inside a call that
    // the handler makes; each is delivered after the handler before it ends.
    bool inHandler = false;
    bool nested = false;
    std::vector<std::int32_t> values;
    echo.ptr()->setEventSink([&](std::u16string_view, std::vector<Variant> &args) {
        // Stays true once a handler has started inside another, so a single overlap anywhere in
        // the chain fails the test.
        nested = nested || inHandler;
        inHandler = true;
        const std::int32_t value = args.at(0).asInt32();
        values.push_back(value);
        // Raising 3 leads to 2, 1 and 0, and 0 raises nothing further, so the chain ends after
        // four events.
        if (value > 0)
            echo.call(u"Raise", I4(pingEvent), I4(value - 1));
        inHandler = false;
    });
    echo.call(u"Raise", I4(pingEvent), I4(3));
    ASSERT_TRUE(pumpUntil([&] { return values.size() == 4; }));
    EXPECT_EQ(values, (std::vector<std::int32_t>{3, 2, 1, 0}));
    EXPECT_FALSE(nested);
}

TEST_P(Events, AFailingHandlerLeavesTheLoopRunning)
{
    std::vector<Recorded> after;
    echo.ptr()->setEventSink([&](std::u16string_view name, std::vector<Variant> &args) {
        // Recorded before the failure is raised, so the size tells the first event from the second
        // and just the first one fails.
        after.push_back({std::u16string(name), args});
        if (after.size() == 1)
            raise(err::Exception, u"handler failed");
    });
    echo.call(u"Raise", I4(pingEvent), I4(1));
    // Both events are raised before the loop is pumped, so the second can arrive only if delivery
    // goes on after the first handler's exception.
    echo.call(u"Raise", I4(pingEvent), I4(2));
    ASSERT_TRUE(pumpUntil([&] { return after.size() == 2; }));
    EXPECT_EQ(after[1].args, std::vector<Variant>{I4(2)});
}

} // namespace
