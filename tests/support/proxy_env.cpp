#include "support/proxy_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vx::test {
namespace {

// A Unix path as this program can open it: Wine shows the Unix root as Z:.
std::string Native(const std::string& unixPath) {
#ifdef _WIN32
  std::string out = "Z:";
  for (char c : unixPath) out += c == '/' ? '\\' : c;
  return out;
#else
  return unixPath;
#endif
}

std::string ProxyDir() {
  const char* dir = std::getenv("VX_PROXY_DIR");
  return dir ? std::string(dir) : std::string();
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

bool ProxiesAvailable() {
  if (ProxyDir().empty()) return false;
  std::error_code ec;
  return std::filesystem::exists(Native(ProxyDir() + "/open.port"), ec) &&
         std::filesystem::exists(Native(ProxyDir() + "/deny.port"), ec);
}

std::string ProxyAddress(const std::string& name) {
  std::string port = ReadText(Native(ProxyDir() + "/" + name + ".port"));
  while (!port.empty() && (port.back() == '\n' || port.back() == '\r' || port.back() == ' ')) port.pop_back();
  return "127.0.0.1:" + port;
}

std::string ReadProxyLog(const std::string& name) {
  return ReadText(Native(ProxyDir() + "/" + name + ".log"));
}

}  // namespace vx::test
