// The echo test servers for a test run: registered while the run lasts, and
// the servers a parameterised test runs against.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace comtest {

struct EchoServer {
    const char *name;
    std::u16string progId;
    bool inProcess;
};

// In the test's process (the DLL) and in a process of its own (the local server).
inline const EchoServer inProcess{"InProcess", u"QuorvaneTest.EchoInproc", true};
inline const EchoServer localServer{"LocalServer", u"QuorvaneTest.Echo", false};
// A local server process for each object made.
inline const std::u16string singleUseProgId = u"QuorvaneTest.EchoSingle";
// Registered with a server file that does not exist.
inline const std::u16string missingServerProgId = u"QuorvaneTest.Missing";

inline void PrintTo(const EchoServer &server, std::ostream *out)
{
    *out << server.name;
}

inline std::string serverName(const testing::TestParamInfo<EchoServer> &info)
{
    return info.param.name;
}

// Registers the echo servers beside the test program for the run.
class EchoEnvironment : public testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};

} // namespace comtest
