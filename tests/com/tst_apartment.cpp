// The thread's apartment: objects that outlive it are released when it ends,
// and a thread in the multithreaded apartment is refused.
#include "comtest.h"
#include "echotest.h"

#include "automation/com/apartment.h"
#include "automation/com/transport.h"
#include "automation/error.h"

#include <objbase.h>

#include <thread>

using namespace automation;
using comtest::errorOf;

namespace {

const auto *environment = testing::AddGlobalTestEnvironment(new comtest::EchoEnvironment);

TEST(Apartment, ReleasesWhatOutlivesIt)
{
    Object local(com::createObject(comtest::localServer.progId));
    Object inproc(com::createObject(comtest::inProcess.progId));
    const std::int32_t localBefore = local.call(u"Live").asInt32();
    const std::int32_t inprocBefore = inproc.call(u"Live").asInt32();

    // Objects made on a thread of their own, kept after its apartment ended.
    Object keptLocal, keptInproc;
    std::int32_t error = -1;
    std::thread([&] {
        error = errorOf([&] {
            com::Apartment apartment;
            keptLocal = Object(com::createObject(comtest::localServer.progId));
            keptInproc = Object(com::createObject(comtest::inProcess.progId));
            keptLocal.ptr()->setEventSink([](std::u16string_view, std::vector<Variant> &) {});
        });
    }).join();
    ASSERT_EQ(error, 0);

    EXPECT_EQ(local.call(u"Live").asInt32(), localBefore);
    EXPECT_EQ(local.call(u"Sinks").asInt32(), 0);
    EXPECT_EQ(inproc.call(u"Live").asInt32(), inprocBefore);
    EXPECT_EQ(errorOf([&] { keptLocal.call(u"Live"); }), err::Disconnected);
    EXPECT_EQ(errorOf([&] { keptInproc.call(u"Live"); }), err::Disconnected);
    // Dropped later, on another thread, they release nothing more.
    keptLocal.release();
    keptInproc.release();
    EXPECT_EQ(local.call(u"Live").asInt32(), localBefore);
}

TEST(Apartment, RefusesAThreadInTheMultithreadedApartment)
{
    std::int32_t error = 0;
    std::thread([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        error = errorOf([] { com::Apartment apartment; });
        CoUninitialize();
    }).join();
    EXPECT_EQ(error, hresult(0x80010106u)); // RPC_E_CHANGED_MODE
}

} // namespace
