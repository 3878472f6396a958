/*
 * Looks up the TLS cases of the nginx fixture through files in the "tls" folder below
 * VX_NGINX_DIR: "ports" maps case names to ports, and "access.log" is parsed into one record per
 * request.
 */
#include "support/tls_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "support/fixture_files.h"

namespace vx::test {
namespace {

std::string TlsDir() {
  const char* dir = std::getenv("VX_NGINX_DIR");
  return dir ? std::string(dir) + "/tls" : std::string();
}

}  // namespace

bool TlsServersAvailable() {
  if (TlsDir().empty()) return false;
  std::error_code ec;
  return std::filesystem::exists(FixturePath(TlsDir() + "/ports"), ec);
}

int TlsPort(const std::string& name) {
  std::ifstream in(FixturePath(TlsDir() + "/ports"));
  std::string caseName;
  int port = 0;
  // Reads pairs of name and port; the loop ends at the end of the file or at the first pair that
  // does not parse.
  while (in >> caseName >> port) {
    if (caseName == name) return port;
  }
  return 0;
}

std::string TlsUrl(const std::string& name, const std::string& host) {
  return "https://" + host + ":" + std::to_string(TlsPort(name)) + "/";
}

std::string TlsFile(const std::string& fileName) { return FixturePath(TlsDir() + "/" + fileName); }

std::vector<TlsLogLine> ReadTlsAccessLog() {
  std::vector<TlsLogLine> lines;
  std::ifstream in(FixturePath(TlsDir() + "/access.log"));
  for (std::string text; std::getline(in, text);) {
    // connection protocol port "request" status
    std::istringstream fields(text);
    TlsLogLine line;
    fields >> line.Connection >> line.Protocol >> line.Port;
    const auto open = text.find('"');
    const auto close = text.rfind('"');
    // With a single quote mark both searches find the same position, so such a line is skipped
    // like one without quotes.
    if (open == std::string::npos || close <= open) continue;
    line.Request = text.substr(open + 1, close - open - 1);
    // atoi skips the blank after the closing quote: the rest " 200" gives 200.
    line.Status = std::atoi(text.c_str() + close + 1);
    lines.push_back(line);
  }
  return lines;
}

}  // namespace vx::test
