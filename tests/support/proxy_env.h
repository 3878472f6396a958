#pragma once
// The tinyproxy instances of the proxy fixture (proxy_fixture.sh), seen from
// a test. Usage:
//
//   VX_REQUIRE_PROXIES();
//   options.Proxy = vx::test::ProxyAddress("open");   // "127.0.0.1:PORT"
//   EXPECT_NE(vx::test::ReadProxyLog("open").find("GET http://..."), npos);
#include <string>

#include <gtest/gtest.h>

namespace vx::test {

// True when VX_PROXY_DIR is set and the proxies were started.
bool ProxiesAvailable();
// "127.0.0.1:PORT" of "open" (forwards everything) or "deny" (refuses all).
std::string ProxyAddress(const std::string& name);
// What that proxy logged so far.
std::string ReadProxyLog(const std::string& name);

}  // namespace vx::test

#define VX_REQUIRE_PROXIES() \
  if (!::vx::test::ProxiesAvailable()) GTEST_SKIP() << "proxy fixture not running (VX_PROXY_DIR)"
