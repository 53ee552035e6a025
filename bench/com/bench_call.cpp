// One run measures four ways of making the same trivial call, Echo(16-bit
// integer), to the echo test server, in this process (its DLL) and in a
// process of its own (its local server):
//   bare    IDispatch::Invoke by dispatch ID, the floor of each
//   layer   through the automation layer, by name, as the program calls
// Rounds alternate between them; the best round of each counts. Prints calls
// per second and the ratios: across processes over in-process (the layer's
// calls), and the layer over the bare call on each side.
//
//   build-windows/wine-run build-windows/bin/bench_com_call.exe [--calls N] [--rounds R]
#include "registration.h"

#include "automation/com/apartment.h"
#include "automation/com/object.h"
#include "automation/com/transport.h"
#include "automation/error.h"

#include <oleauto.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

using namespace automation;

namespace {

// Seconds for `calls` calls of `call`.
double timed(int calls, const std::function<void()> &call)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int run(int calls, int rounds)
{
    com::Apartment apartment;
    if (FAILED(echo::registerServers(echo::programFolder()))) {
        std::fprintf(stderr, "cannot register the echo servers\n");
        return 1;
    }
    Object inProcess(com::createObject(u"QuorvaneTest.EchoInproc"));
    Object across(com::createObject(u"QuorvaneTest.Echo"));

    OLECHAR name[] = L"Echo";
    LPOLESTR names[] = {name};
    DISPID echoId = DISPID_UNKNOWN;
    if (FAILED(com::dispatchOf(inProcess.ptr())
                   ->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &echoId)))
        return 1;
    auto bareCall = [echoId](IDispatch *raw) {
        return [raw, echoId] {
            VARIANT arg, result;
            V_VT(&arg) = VT_I2;
            V_I2(&arg) = 7;
            VariantInit(&result);
            DISPPARAMS params{&arg, nullptr, 1, 0};
            if (FAILED(raw->Invoke(echoId, IID_NULL, LOCALE_USER_DEFAULT,
                                   DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, &result, nullptr,
                                   nullptr)) ||
                V_VT(&result) != VT_I2)
                std::abort();
        };
    };
    auto layerCall = [](const Object &o) {
        return [&o] {
            if (o.call(u"Echo", I2(7)) != I2(7))
                std::abort();
        };
    };
    struct Way {
        const char *name;
        std::function<void()> call;
        double best = 1e300;
    };
    Way ways[] = {
        {"bare Invoke, in-process", bareCall(com::dispatchOf(inProcess.ptr()))},
        {"automation layer, in-process", layerCall(inProcess)},
        {"bare Invoke, across processes", bareCall(com::dispatchOf(across.ptr()))},
        {"automation layer, across processes", layerCall(across)},
    };

    // Warm up: names looked up, proxies and channels made.
    for (auto &way : ways)
        timed(100, way.call);
    for (int r = 0; r < rounds; ++r)
        for (auto &way : ways)
            way.best = std::min(way.best, timed(calls, way.call));

    std::printf("calls per round: %d, rounds: %d (best round of each)\n", calls, rounds);
    for (const auto &way : ways)
        std::printf("%-36s %12.0f calls/s\n", way.name, calls / way.best);
    std::printf("across processes / in-process, layer:  %8.1f (time per call)\n",
                ways[3].best / ways[1].best);
    std::printf("layer / bare, in-process:              %8.2f\n", ways[1].best / ways[0].best);
    std::printf("layer / bare, across processes:        %8.2f\n", ways[3].best / ways[2].best);

    inProcess.release();
    across.release();
    echo::unregisterServers();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    int calls = 5000, rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--calls") == 0)
            calls = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::atoi(argv[i + 1]);
    }
    if (calls < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: bench_com_call [--calls N] [--rounds R]\n");
        return 2;
    }
    try {
        return run(calls, rounds);
    } catch (const AutomationError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
