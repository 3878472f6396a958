// https through the client, for real under Wine: Schannel against the TLS
// cases of the nginx fixture, with the certificate check and the CA file.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/http_client.h"
#include "net/socket.h"
#include "net/url.h"
#include "support/loopback_socket.h"
#include "support/nginx_env.h"
#include "support/proxy_env.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"
#include "support/tls_env.h"

namespace vx::net {
namespace {

using namespace std::chrono_literals;

struct StringSink : BodySink {
  std::string data;
  // Largest single Write seen, which shows whether a body came streamed or in one block.
  std::size_t largestPiece = 0;
  bool Write(const char* d, std::size_t n) override {
    data.append(d, n);
    largestPiece = std::max(largestPiece, n);
    return true;
  }
};

struct Progress : ProgressListener {
  std::vector<std::int64_t> begins;
  std::vector<std::int64_t> works;
  void WorkBegin(std::int64_t expected) override { begins.push_back(expected); }
  void Work(std::int64_t soFar) override { works.push_back(soFar); }
};

// A fixed seed makes the bytes the same on each run, and their lack of pattern makes a lost,
// repeated or shifted piece show up in a comparison. The bits from 16 up are used because the low
// bits of such a generator repeat after short periods.
std::string SomeBytes(std::size_t size) {
  std::string bytes(size, '\0');
  unsigned state = 777;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 16);
  }
  return bytes;
}

// "none" keeps the machine's proxy settings out of the test, and an empty caFile leaves the
// system's roots as the only anchors.
NetworkOptions Direct(const std::string& caFile) {
  NetworkOptions options;
  options.Proxy = "none";
  options.CaFile = caFile;
  return options;
}

// The logged requests for one path. nginx logs a request just after its
// reply, so a line may trail the client by a moment: waits for `expected`.
std::vector<test::TlsLogLine> LoggedFor(const std::string& path, std::size_t expected = 0) {
  std::vector<test::TlsLogLine> found;
  // Up to 40 reads of the log, 50 ms apart, so about two seconds; after that it returns what it
  // has, and the caller must check the count. With expected at 0 the first read already suffices
  // and nothing is waited for.
  for (int wait = 0; wait < 40; ++wait) {
    found.clear();
    for (const auto& line : test::ReadTlsAccessLog()) {
      // The blanks around the path make it match as a whole word of the request line, so /a does
      // not match /a.txt.
      if (line.Request.find(" " + path + " ") != std::string::npos) found.push_back(line);
    }
    if (found.size() >= expected) break;
    ::Sleep(50);
  }
  return found;
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A TCP relay in front of a TLS server that passes the server's first
// `limit` bytes on and then closes the client's side in order: the client
// sees the connection end without the server's close_notify.
class CuttingRelay {
 public:
  CuttingRelay(int serverPort, std::size_t limit) {
    // Listen sets port_, so it must come before the thread starts and before a caller asks for
    // Port().
    listener_ = test::loopback::Listen(port_);
    thread_ = std::thread([this, serverPort, limit] { Run(serverPort, limit); });
  }
  ~CuttingRelay() {
    // The flag ends both loops in Run, and the join comes before the close because Run still uses
    // the listener.
    stop_ = true;
    thread_.join();
    test::loopback::Close(listener_);
  }
  int Port() const { return port_; }

 private:
  void Run(int serverPort, std::size_t limit) {
    namespace lb = test::loopback;
    // Waits in steps of 50 ms so that a relay nobody connects to still notices stop_ and lets the
    // destructor finish.
    while (!stop_ && lb::WaitReadable(listener_, 50) == 0) {
    }
    if (stop_) return;
    const lb::RawSocket client = lb::Accept(listener_);
    SocketStatus status;
    const auto server = Connect("127.0.0.1", serverPort, 5s, status);
    std::vector<char> buffer(64 * 1024);
    std::size_t passed = 0;
    // One thread serves both directions by turns, with short waits so that neither side holds up
    // the other for long. Only the server's bytes count towards limit; what the client sends is
    // passed on whole.
    while (!stop_ && server && passed < limit) {
      if (lb::WaitReadable(client, 5) > 0) {
        const long n = lb::Receive(client, buffer.data(), buffer.size());
        if (n <= 0 || !server->Send(buffer.data(), static_cast<std::size_t>(n), 5s).Ok()) break;
      }
      std::size_t got = 0;
      const SocketStatus read = server->Receive(buffer.data(), buffer.size(), got, 5ms);
      // A timeout just means the server has nothing to send yet; another error or an orderly end
      // stops the relay.
      if (read.Error == HttpError::Timeout) continue;
      if (!read.Ok() || got == 0) break;
      // Cuts the last piece so the total cannot exceed limit: with 102400 and a first read of
      // 65536, at most 36864 more bytes go through.
      const std::size_t pass = std::min(got, limit - passed);
      if (!lb::SendAll(client, buffer.data(), pass)) break;
      passed += pass;
    }
    lb::Close(client);
  }

  test::loopback::RawSocket listener_ = test::loopback::kNoSocket;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(HttpsClient, FetchesOverATrustedChainOnOneConnection) {
  VX_REQUIRE_TLS_SERVERS();
  // Whole seconds, since an HTTP date carries no fraction and LastModified must come back equal.
  const FileTime stamp = CivilToFileTime({2025, 7, 1, 8, 30, 15});
  const std::string bytes = SomeBytes(3 * 1024 * 1024 + 17);
  test::WriteServedFile("tls-ok/big.bin", bytes, stamp);
  test::WriteServedFile("tls-ok/small.txt", "small");

  HttpClient client;
  client.SetNetworkOptions(Direct(test::TlsFile("root-ca.pem")));
  Progress progress;
  client.SetProgressListener(&progress);
  const std::string base = test::TlsUrl("good") + "tls-ok/";

  const HttpResult head = client.Head(base + "big.bin");
  ASSERT_TRUE(head.Ok()) << head.Text;
  EXPECT_EQ(head.ContentLength, static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(head.LastModified, stamp);

  StringSink big;
  const HttpResult got = client.Get(base + "big.bin", big);
  ASSERT_TRUE(got.Ok()) << got.Text;
  // Compared as a bool so that a mismatch prints a length and not three megabytes.
  EXPECT_TRUE(big.data == bytes) << "body differs, " << big.data.size() << " bytes";
  // Streamed through the client's buffer, never whole.
  EXPECT_LE(big.largestPiece, 1024u * 1024u);
  // Exactly one begin although a HEAD went first: the HEAD must report no progress.
  ASSERT_EQ(progress.begins, std::vector<std::int64_t>{static_cast<std::int64_t>(bytes.size())});
  ASSERT_FALSE(progress.works.empty());
  EXPECT_EQ(progress.works.back(), static_cast<std::int64_t>(bytes.size()));

  for (int i = 0; i < 2; ++i) {
    StringSink small;
    const HttpResult r = client.Get(base + "small.txt", small);
    ASSERT_TRUE(r.Ok()) << r.Text;
    EXPECT_EQ(small.data, "small");
  }

  std::set<std::string> connections;
  // Two lines for big.bin, the HEAD and the GET, and two for small.txt make the four expected
  // below.
  std::vector<test::TlsLogLine> lines = LoggedFor("/tls-ok/big.bin", 2);
  const auto more = LoggedFor("/tls-ok/small.txt", 2);
  lines.insert(lines.end(), more.begin(), more.end());
  ASSERT_EQ(lines.size(), 4u);
  for (const auto& line : lines) {
    connections.insert(line.Connection);
    EXPECT_TRUE(line.Protocol == "TLSv1.2" || line.Protocol == "TLSv1.3") << line.Protocol;
    EXPECT_EQ(line.Status, 200);
  }
  // The log names the connection of each request, so one distinct value means that the four
  // requests shared one connection.
  EXPECT_EQ(connections.size(), 1u) << "keep-alive over TLS";
}

// Each refusal comes before any request is sent, with its kind and a text
// that names the reason.
TEST(HttpsClient, RefusesEachBadCertificateWithItsReason) {
  VX_REQUIRE_TLS_SERVERS();
  test::WriteServedFile("tls-bad/f.txt", "must not arrive");
  struct Case {
    const char* server;
    const char* host;
    const char* caFile;  // "" for the system's roots only
    HttpError error;
    const char* textPart;
  };
  const Case cases[] = {
      {"wronghost", "localhost", "root-ca.pem", HttpError::CertificateName, "wrong-name.invalid"},
      {"good", "127.0.0.1", "root-ca.pem", HttpError::CertificateName, "\"127.0.0.1\""},
      // An address is named only by an IP address entry, never by a DNS
      // entry or the common name that spell it; nor does such an entry
      // name a host name.
      {"ipdnsonly", "127.0.0.1", "root-ca.pem", HttpError::CertificateName, "none of its IP address entries"},
      {"ipgood", "localhost", "root-ca.pem", HttpError::CertificateName, "\"localhost\""},
      {"expired", "localhost", "root-ca.pem", HttpError::CertificateExpired, "expired on 2021-01-01"},
      {"selfsigned", "localhost", "root-ca.pem", HttpError::CertificateUntrusted, "self-signed"},
      {"otherca", "localhost", "root-ca.pem", HttpError::CertificateUntrusted, "Unrelated Test Root"},
      {"good", "localhost", "", HttpError::CertificateUntrusted, "VxUpdate Test Root"},
      {"tls10", "localhost", "root-ca.pem", HttpError::Tls, "TLS"},
  };
  for (const auto& c : cases) {
    for (const bool head : {true, false}) {
      HttpClient client;
      client.SetTimeouts(10s, 10s);
      client.SetNetworkOptions(Direct(*c.caFile ? test::TlsFile(c.caFile) : ""));
      StringSink sink;
      const std::string url = test::TlsUrl(c.server, c.host) + "tls-bad/f.txt";
      const HttpResult r = head ? client.Head(url) : client.Get(url, sink);
      EXPECT_EQ(r.Error, c.error) << c.server << " as " << c.host << ": " << r.Text;
      EXPECT_NE(r.Text.find(c.textPart), std::string::npos) << c.server << ": " << r.Text;
      // A status of 0 means that no HTTP reply was read: the refusal came from the handshake or
      // the certificate check.
      EXPECT_EQ(r.Status, 0);
      EXPECT_EQ(sink.data, "");
    }
  }
  EXPECT_TRUE(LoggedFor("/tls-bad/f.txt").empty()) << "a request went out over a refused connection";
}

// A server reached by its address, with a certificate whose IP address entry
// is that address.
TEST(HttpsClient, AnAddressIsMatchedByTheIpEntry) {
  VX_REQUIRE_TLS_SERVERS();
  test::WriteServedFile("tls-ip/f.txt", "by address");
  HttpClient client;
  client.SetTimeouts(10s, 10s);
  client.SetNetworkOptions(Direct(test::TlsFile("root-ca.pem")));
  StringSink sink;
  // The same server asked for as localhost is refused in the cases above, so here the address
  // entry alone makes the match.
  const HttpResult r = client.Get(test::TlsUrl("ipgood", "127.0.0.1") + "tls-ip/f.txt", sink);
  EXPECT_TRUE(r.Ok()) << r.Text;
  EXPECT_EQ(sink.data, "by address");
}

// The test certificates name no revocation server, so their revocation is
// unknown: accepted by default, refused when the settings are strict.
TEST(HttpsClient, StrictRevocationRefusesAnUnknownRevocation) {
  VX_REQUIRE_TLS_SERVERS();
  test::WriteServedFile("tls-rev/f.txt", "revocation");
  for (const RevocationCheck revocation : {RevocationCheck::SoftFail, RevocationCheck::Strict}) {
    const bool strict = revocation == RevocationCheck::Strict;
    NetworkOptions options = Direct(test::TlsFile("root-ca.pem"));
    options.Revocation = revocation;
    HttpClient client;
    client.SetTimeouts(10s, 10s);
    client.SetNetworkOptions(options);
    StringSink sink;
    const HttpResult r = client.Get(test::TlsUrl("good") + "tls-rev/f.txt", sink);
    if (!strict) {
      EXPECT_TRUE(r.Ok()) << r.Text;
      continue;
    }
    EXPECT_EQ(r.Error, HttpError::CertificateRevocationUnknown) << r.Text;
    EXPECT_NE(r.Text.find("REVOCATION=strict"), std::string::npos) << r.Text;
    EXPECT_EQ(sink.data, "");
  }
}

// A connection that ends without the server's close_notify is an error, so
// a cut-off reply is never taken for a complete one.
TEST(HttpsClient, AConnectionCutWithoutCloseNotifyFails) {
  VX_REQUIRE_TLS_SERVERS();
  test::WriteServedFile("tls-cut/f.bin", SomeBytes(2 * 1024 * 1024));
  struct Case {
    std::size_t limit;
    HttpError error;
    const char* textPart;
  };
  // 600 bytes are too few for the server's part of the handshake, so the connection ends inside
  // it. 100 KiB gets past the handshake and breaks off within the 2 MiB body, which is a Reset.
  const Case cases[] = {
      {600, HttpError::Tls, "during the TLS handshake"},
      {100 * 1024, HttpError::Reset, "TLS"},
  };
  for (const auto& c : cases) {
    // A relay serves one connection and then ends, so each case needs its own.
    CuttingRelay relay(test::TlsPort("good"), c.limit);
    HttpClient client;
    client.SetTimeouts(10s, 10s);
    client.SetNetworkOptions(Direct(test::TlsFile("root-ca.pem")));
    StringSink sink;
    // The URL names the relay's port but keeps localhost as the host, so the certificate still
    // matches and the cut is the one thing wrong.
    const HttpResult r =
        client.Get("https://localhost:" + std::to_string(relay.Port()) + "/tls-cut/f.bin", sink);
    EXPECT_EQ(r.Error, c.error) << c.limit << ": " << r.Text;
    EXPECT_NE(r.Text.find(c.textPart), std::string::npos) << r.Text;
    // limit counts raw bytes from the server, with handshake, record framing and reply headers
    // among them, so the body received must be smaller.
    EXPECT_LT(sink.data.size(), c.limit);
  }
}

TEST(HttpsClient, APlainHttpServerIsAHandshakeFailure) {
  VX_REQUIRE_NGINX();
  std::string plain = test::NginxBaseUrl();  // http://127.0.0.1:PORT/
  // Replaces the four characters of the http scheme and keeps the port, so the client opens TLS to
  // a server that speaks plain HTTP there.
  plain.replace(0, 4, "https");
  HttpClient client;
  client.SetTimeouts(10s, 10s);
  client.SetNetworkOptions(Direct(""));
  const HttpResult r = client.Head(plain + "f.txt");
  EXPECT_EQ(r.Error, HttpError::Tls) << r.Text;
}

TEST(HttpsClient, CaFileAddsRootsForThisClientOnly) {
  VX_REQUIRE_TLS_SERVERS();
  test::WriteServedFile("tls-ca/f.txt", "trusted");
  test::TempFolder temp;
  const std::string bundle = temp.Path() + "\\bundle.pem";
  // The needed root comes second, after an unrelated one and loose text: the reader must skip what
  // lies between blocks and go on past the first certificate.
  WriteText(bundle, "# company roots\r\n" + ReadText(test::TlsFile("other-ca.pem")) + "\r\nsome words\r\n" +
                        ReadText(test::TlsFile("root-ca.pem")));
  const std::string garbage = temp.Path() + "\\garbage.pem";
  // The first block is the root that would suffice by itself, yet the unusable second block spoils
  // the whole file, and the error names it by its number.
  WriteText(garbage,
            ReadText(test::TlsFile("root-ca.pem")) +
                "-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydGlmaWNhdGU=\n-----END CERTIFICATE-----\n");
  const std::string cut = temp.Path() + "\\cut.pem";
  const std::string root = ReadText(test::TlsFile("root-ca.pem"));
  // Half the file has a BEGIN line and no END line, which is reported as unfinished and not as
  // holding no certificate.
  WriteText(cut, root.substr(0, root.size() / 2));
  const std::string keyOnly = temp.Path() + "\\key.pem";
  WriteText(keyOnly, ReadText(test::TlsFile("server.key")));

  struct Case {
    std::string caFile;
    HttpError error;
    const char* textPart;
  };
  const Case cases[] = {
      {test::TlsFile("root-ca.pem"), HttpError::None, ""},
      // The intermediate alone is trusted as the anchor.
      {test::TlsFile("issuing-ca.pem"), HttpError::None, ""},
      {bundle, HttpError::None, ""},
      {test::TlsFile("other-ca.pem"), HttpError::CertificateUntrusted, "VxUpdate Test Root"},
      {temp.Path() + "\\missing.pem", HttpError::CertificateUntrusted, "cannot be read"},
      {garbage, HttpError::CertificateUntrusted, "block 2 is not a certificate"},
      {cut, HttpError::CertificateUntrusted, "unfinished"},
      {keyOnly, HttpError::CertificateUntrusted, "holds no certificate"},
  };
  for (const auto& c : cases) {
    HttpClient client;
    // A bad CA file shows up in the result of the request, as an untrusted certificate with the
    // file's fault in the text.
    client.SetNetworkOptions(Direct(c.caFile));
    StringSink sink;
    const HttpResult r = client.Get(test::TlsUrl("good") + "tls-ca/f.txt", sink);
    EXPECT_EQ(r.Error, c.error) << c.caFile << ": " << r.Text;
    EXPECT_NE(r.Text.find(c.textPart), std::string::npos) << c.caFile << ": " << r.Text;
    EXPECT_EQ(sink.data, c.error == HttpError::None ? "trusted" : "") << c.caFile;
  }
  // A client without the option trusts only the system's roots.
  HttpClient plain;
  plain.SetNetworkOptions(Direct(""));
  // Clients above loaded this root in the same process, so a root added to a store they share
  // would make this request succeed.
  EXPECT_EQ(plain.Head(test::TlsUrl("good") + "tls-ca/f.txt").Error, HttpError::CertificateUntrusted);
}

TEST(HttpsClient, ThroughAProxyTunnelTheServerIsStillChecked) {
  VX_REQUIRE_TLS_SERVERS();
  VX_REQUIRE_PROXIES();
  const std::string bytes = SomeBytes(700 * 1024 + 3);
  test::WriteServedFile("tls-proxy/f.bin", bytes);
  NetworkOptions options;
  options.Proxy = test::ProxyAddress("open");
  options.CaFile = test::TlsFile("root-ca.pem");

  HttpClient client;
  client.SetNetworkOptions(options);
  for (int i = 0; i < 2; ++i) {
    StringSink sink;
    const HttpResult r = client.Get(test::TlsUrl("good") + "tls-proxy/f.bin", sink);
    ASSERT_TRUE(r.Ok()) << r.Text;
    EXPECT_TRUE(sink.data == bytes);
  }
  const auto lines = LoggedFor("/tls-proxy/f.bin", 2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Connection, lines[1].Connection) << "one tunnel for both requests";
  const std::string log = test::ReadProxyLog("open");
  // The proxy is asked for a host and port in a CONNECT; the GET itself travels inside TLS, so it
  // is nginx's log that shows it.
  EXPECT_NE(log.find("CONNECT localhost:" + std::to_string(test::TlsPort("good"))), std::string::npos) << log;

  // The tunnel changes nothing about the certificate check.
  HttpClient wrongName;
  wrongName.SetNetworkOptions(options);
  EXPECT_EQ(wrongName.Head(test::TlsUrl("wronghost") + "tls-proxy/f.bin").Error, HttpError::CertificateName);
}

TEST(HttpsClient, AProxyThatRefusesTheTunnelIsAProxyFailure) {
  VX_REQUIRE_TLS_SERVERS();
  VX_REQUIRE_PROXIES();
  test::ScriptedServer asking([](test::ScriptedConnection& c) {
    if (c.ReadRequest().empty()) return;
    c.Write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Negotiate\r\n\r\n");
    c.Pause(200ms);
  });
  struct Case {
    std::string proxy;
    const char* textPart;
  };
  // Both proxies keep the request from reaching the server and end in the same error kind; the
  // text tells a plain refusal from a 407 that asks for a login.
  const Case cases[] = {
      {test::ProxyAddress("deny"), "refused the tunnel"},
      {"127.0.0.1:" + std::to_string(asking.Port()), "requires authentication"},
  };
  for (const auto& c : cases) {
    NetworkOptions options;
    options.Proxy = c.proxy;
    options.CaFile = test::TlsFile("root-ca.pem");
    HttpClient client;
    client.SetNetworkOptions(options);
    const HttpResult r = client.Head(test::TlsUrl("good") + "tls-proxy/f.bin");
    EXPECT_EQ(r.Error, HttpError::Proxy) << c.proxy << ": " << r.Text;
    EXPECT_NE(r.Text.find(c.textPart), std::string::npos) << r.Text;
  }
}

}  // namespace
}  // namespace vx::net
