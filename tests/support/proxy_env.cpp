/*
 * Turns a proxy's name into the port or log file the fixture keeps in the folder VX_PROXY_DIR
 * names.
 */
#include "support/proxy_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "support/fixture_files.h"

namespace vx::test {
namespace {

std::string ProxyDir() {
  const char* dir = std::getenv("VX_PROXY_DIR");
  return dir ? std::string(dir) : std::string();
}

}  // namespace

bool ProxiesAvailable() {
  if (ProxyDir().empty()) return false;
  std::error_code ec;
  // Both port files must exist; one proxy alone counts as no fixture.
  return std::filesystem::exists(FixturePath(ProxyDir() + "/open.port"), ec) &&
         std::filesystem::exists(FixturePath(ProxyDir() + "/deny.port"), ec);
}

std::string ProxyAddress(const std::string& name) {
  std::string port = ReadFixtureText(FixturePath(ProxyDir() + "/" + name + ".port"));
  while (!port.empty() && (port.back() == '\n' || port.back() == '\r' || port.back() == ' ')) port.pop_back();
  return "127.0.0.1:" + port;
}

std::string ReadProxyLog(const std::string& name) {
  return ReadFixtureText(FixturePath(ProxyDir() + "/" + name + ".log"));
}

}  // namespace vx::test
