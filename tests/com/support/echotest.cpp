/*
 * Ties the echo servers' registration to the test run, and reports a failure to register as fatal.
 */
#include "echotest.h"

#include "registration.h"

namespace comtest {

void EchoEnvironment::SetUp()
{
    const HRESULT hr = echo::registerServers(echo::programFolder());
    ASSERT_TRUE(SUCCEEDED(hr)) << "cannot register the echo servers: " << std::hex << hr;
}

void EchoEnvironment::TearDown()
{
    echo::unregisterServers();
}

} // namespace comtest
