#pragma once
// The TLS servers of the nginx fixture (tls_fixture.sh), seen from a test.
// They serve the same root as the plain server (WriteServedFile), one port
// per certificate case: "good", "wronghost", "expired", "selfsigned",
// "otherca", "tls10". Usage:
//
//   VX_REQUIRE_TLS_SERVERS();
//   options.CaFile = vx::test::TlsFile("root-ca.pem");
//   client.Get(vx::test::TlsUrl("good") + "a.bin", sink);   // https://localhost:PORT/
//   for (const auto& line : vx::test::ReadTlsAccessLog()) ...
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vx::test {

// True when the nginx fixture runs and made its TLS cases.
bool TlsServersAvailable();
// The port of a case; 0 when there is no such case.
int TlsPort(const std::string& name);
// "https://HOST:PORT/" for a case.
std::string TlsUrl(const std::string& name, const std::string& host = "localhost");
// A file of the test PKI (root-ca.pem, issuing-ca.pem, other-ca.pem, ...) as
// the running program names it.
std::string TlsFile(const std::string& fileName);

// One request the TLS servers logged.
struct TlsLogLine {
  std::string Connection;  // equal for requests that shared a connection
  std::string Protocol;    // "TLSv1.2", "TLSv1.3"
  int Port = 0;
  std::string Request;  // "GET /a.bin HTTP/1.1"
  int Status = 0;
};
std::vector<TlsLogLine> ReadTlsAccessLog();

}  // namespace vx::test

#define VX_REQUIRE_TLS_SERVERS() \
  if (!::vx::test::TlsServersAvailable()) GTEST_SKIP() << "TLS servers of the nginx fixture not running"
