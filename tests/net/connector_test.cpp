// The client through a proxy: request bytes and refusals against a scripted
// proxy, the CONNECT exchange, and plain http through a real tinyproxy to
// the real nginx.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "net/connector.h"
#include "net/http_client.h"
#include "net/url.h"
#include "support/nginx_env.h"
#include "support/proxy_env.h"
#include "support/scripted_server.h"
#include "support/string_sink.h"

namespace vx::net {
namespace {

using namespace std::chrono_literals;
using test::ScriptedConnection;
using test::ScriptedServer;

using test::StringSink;

// Sets the proxy setting alone, so every other option keeps its default. The tests pass host:port
// text, "none" or malformed text through here unchecked; the client is what judges it.
NetworkOptions Through(const std::string& proxy) {
  NetworkOptions options;
  options.Proxy = proxy;
  return options;
}

std::string Address(const ScriptedServer& server) { return "127.0.0.1:" + std::to_string(server.Port()); }

// The lambda holds its own copy of the reply, so the handler stays valid after this function
// returns. It serves request after request on one connection and stops when ReadRequest gives an
// empty string or a write fails.
ScriptedServer::Handler ReplyAlways(std::string reply) {
  return [reply](ScriptedConnection& c) {
    while (!c.ReadRequest().empty()) {
      if (!c.Write(reply)) return;
    }
  };
}

TEST(ProxyClient, PlainHttpGoesToTheProxyInAbsoluteForm) {
  ScriptedServer proxy([](ScriptedConnection& c) {
    for (std::string request; !(request = c.ReadRequest()).empty();) {
      // rfind with position 0 can match only at the start, so this is a prefix test on the method.
      const bool head = request.rfind("HEAD ", 0) == 0;
      // A HEAD reply announces a length of 2 but carries no body. Sending "ok" there would leave
      // two stray bytes in front of the GET's reply, because the GET follows on the same
      // connection.
      if (!c.Write(std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n") + (head ? "" : "ok"))) return;
    }
  });
  HttpClient client;
  client.SetNetworkOptions(Through(Address(proxy)));
  StringSink sink;
  // The server's name is never looked up here: the proxy does that.
  ASSERT_TRUE(client.Head(MakeFileUrl("http://updates.example.invalid:8080/app/", "Sub\\A B.dll")).Ok());
  const HttpResult got = client.Get("http://updates.example.invalid/x", sink);
  ASSERT_TRUE(got.Ok()) << got.Text;
  EXPECT_EQ(sink.data, "ok");
  const auto requests = proxy.Requests();
  // Must be an ASSERT: the checks below index both entries.
  ASSERT_EQ(requests.size(), 2u);
  const std::string common =
      "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n";
  // The file name arrives as "Sub\A B.dll" and leaves as "sub/a%20b.dll": lower case, forward
  // slash, escaped space. Port 8080 stays in both the request line and Host.
  EXPECT_EQ(requests[0],
            "HEAD http://updates.example.invalid:8080/app/sub/a%20b.dll HTTP/1.1\r\nHost: "
            "updates.example.invalid:8080" +
                common);
  // A URL without a port gets none in the request line or in Host.
  EXPECT_EQ(requests[1],
            "GET http://updates.example.invalid/x HTTP/1.1\r\nHost: updates.example.invalid" + common);
  // Both requests went over the one kept connection.
  EXPECT_EQ(proxy.ConnectionCount(), 1);
}

TEST(ProxyClient, NoneAndUnusableSettings) {
  ScriptedServer server(ReplyAlways("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
  {
    HttpClient client;
    client.SetNetworkOptions(Through("none"));
    ASSERT_TRUE(client.Head(server.Url("direct")).Ok());
    // The 17 characters cover the method, the path and the start of the version. A bare path
    // instead of a full URL shows that the request was written for the server itself.
    EXPECT_EQ(server.Requests().back().substr(0, 17), "HEAD /direct HTTP");
  }
  // In turn: a port that is not a number, an https proxy, and an empty host.
  for (const char* bad : {"proxy.corp:x", "https://proxy.corp:1", ":80"}) {
    HttpClient client;
    client.SetNetworkOptions(Through(bad));
    // The target is a live server, so a client that ignored the bad setting and went direct would
    // succeed here.
    const HttpResult r = client.Head(server.Url("never"));
    EXPECT_EQ(r.Error, HttpError::Proxy) << bad << ": " << r.Text;
    EXPECT_NE(r.Text.find(bad), std::string::npos) << r.Text;
  }
  // The one connection is the "none" client's. Each bad setting had a fresh client, so falling
  // back to a direct request would have raised the count.
  EXPECT_EQ(server.ConnectionCount(), 1);
}

TEST(ProxyClient, ProxyFailuresSayItWasTheProxy) {
  // Authentication is not supported: a 407 is a Proxy failure of its own.
  ScriptedServer asking(
      ReplyAlways("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"x\"\r\n"
                  "Content-Length: 0\r\n\r\n"));
  HttpClient client;
  client.SetNetworkOptions(Through(Address(asking)));
  StringSink sink;
  HttpResult r = client.Get("http://updates.example.invalid/a", sink);
  EXPECT_EQ(r.Error, HttpError::Proxy) << r.Text;
  EXPECT_NE(r.Text.find("authentication"), std::string::npos) << r.Text;
  // The proxy's status is kept in the result even though the error is Proxy and not Status.
  EXPECT_EQ(r.Status, 407);

  int gonePort = 0;
  {
    // The port is read while the server lives. The end of the block destroys the server, so the
    // later connect finds no listener there.
    ScriptedServer gone([](ScriptedConnection&) {});
    gonePort = gone.Port();
  }
  HttpClient unreachable;
  unreachable.SetNetworkOptions(Through("127.0.0.1:" + std::to_string(gonePort)));
  r = unreachable.Head("http://updates.example.invalid/a");
  // Failing to reach the proxy is a Connect error, unlike a refusal by a proxy that answers. Only
  // the text tells that the proxy was the peer.
  EXPECT_EQ(r.Error, HttpError::Connect) << r.Text;
  EXPECT_NE(r.Text.find("Socket Error # 10061"), std::string::npos) << r.Text;
  EXPECT_NE(r.Text.find("proxy 127.0.0.1:" + std::to_string(gonePort)), std::string::npos) << r.Text;
}

// The CONNECT exchange itself, against a proxy that answers each way.
TEST(ProxyTunnel, OpensOnlyOnA2xxReplyWithNothingAfterIt) {
  // HttpError::None marks a row where the tunnel opens. Its empty textPart is found in any string,
  // so the text check passes for those rows.
  struct Case {
    const char* reply;  // nullptr: close without a reply
    HttpError error;
    const char* textPart;
  };
  // An interim 100 reply is skipped and the 200 after it decides. Three bytes behind a 200 head
  // are enough to refuse the tunnel.
  const Case cases[] = {
      {"HTTP/1.1 200 Connection established\r\n\r\n", HttpError::None, ""},
      {"HTTP/1.0 200 OK\r\nProxy-agent: test\r\n\r\n", HttpError::None, ""},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", HttpError::None, ""},
      {"HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 5\r\n\r\nlogin", HttpError::Proxy,
       "requires authentication (HTTP/1.1 407"},
      {"HTTP/1.0 403 Access denied\r\n\r\n", HttpError::Proxy, "refused the tunnel to updates.example:443"},
      {"HTTP/1.1 502 Bad Gateway\r\n\r\n", HttpError::Proxy, "502"},
      {"HTTP/1.1 200 OK\r\n\r\n\x16\x03\x01", HttpError::Proxy, "data after"},
      {"SSH-2.0-OpenSSH\r\n\r\n", HttpError::Proxy, "malformed"},
      {nullptr, HttpError::Proxy, "closed the connection"},
  };
  for (const auto& c : cases) {
    ScriptedServer proxy([&c](ScriptedConnection& conn) {
      if (conn.ReadRequest().empty()) return;
      if (c.reply) conn.Write(c.reply);
      // Holds the connection open briefly, so that the rows with a reply are judged by its bytes
      // and not by a close. In the nullptr row the handler then returns with nothing sent, well
      // inside the 5 s limit.
      conn.Pause(200ms);
    });
    SocketStatus status;
    const auto connection = Connect("127.0.0.1", proxy.Port(), 5s, status);
    ASSERT_TRUE(connection) << status.Text;
    const ParsedUrl url = ParseUrl("https://updates.example/app/a.dll").Value();
    const SocketStatus tunnel = OpenTunnel(*connection, url, ProxyServer{"127.0.0.1", proxy.Port()}, 5s);
    EXPECT_EQ(tunnel.Error, c.error) << (c.reply ? c.reply : "(close)") << ": " << tunnel.Text;
    EXPECT_NE(tunnel.Text.find(c.textPart), std::string::npos) << tunnel.Text;
    // One request per row, also where the tunnel is refused: OpenTunnel does not ask again.
    ASSERT_EQ(proxy.Requests().size(), 1u);
    // CONNECT names host and port only. The 443 is written out although the URL has no port, and
    // the path never reaches the proxy.
    EXPECT_EQ(proxy.Requests()[0],
              "CONNECT updates.example:443 HTTP/1.1\r\nHost: updates.example:443\r\n"
              "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n");
  }
}

TEST(ProxyTinyproxy, PlainHttpThroughARealProxyAndNoneGoesAround) {
  VX_REQUIRE_NGINX();
  VX_REQUIRE_PROXIES();
  std::string bytes(300 * 1024 + 5, '\0');
  // Successive bytes differ by 7 modulo 256 (3, 10, 17 and so on), so every byte value occurs,
  // NUL, CR and LF included. A lost or translated byte would break the comparison.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  test::WriteServedFile("proxied/via.bin", bytes);
  test::WriteServedFile("proxied/around.bin", "around");

  HttpClient client;
  client.SetNetworkOptions(Through(test::ProxyAddress("open")));
  StringSink via;
  const HttpResult r = client.Get(test::NginxBaseUrl() + "proxied/via.bin", via);
  ASSERT_TRUE(r.Ok()) << r.Text;
  // A plain comparison keeps a failure from printing some 300 KB of binary data.
  EXPECT_TRUE(via.data == bytes);
  EXPECT_EQ(client.Head(test::NginxBaseUrl() + "proxied/via.bin").ContentLength,
            static_cast<std::int64_t>(bytes.size()));
  const std::string log = test::ReadProxyLog("open");
  EXPECT_NE(log.find("GET " + test::NginxBaseUrl() + "proxied/via.bin"), std::string::npos) << log;
  EXPECT_NE(log.find("HEAD " + test::NginxBaseUrl() + "proxied/via.bin"), std::string::npos) << log;

  HttpClient direct;
  direct.SetNetworkOptions(Through("none"));
  StringSink around;
  ASSERT_TRUE(direct.Get(test::NginxBaseUrl() + "proxied/around.bin", around).Ok());
  EXPECT_EQ(around.data, "around");
  // This file has a name of its own, so the log entries of the proxied requests above cannot
  // match.
  EXPECT_EQ(test::ReadProxyLog("open").find("proxied/around.bin"), std::string::npos);
}

TEST(ProxyTinyproxy, ARefusingProxyFailsTheRequest) {
  VX_REQUIRE_NGINX();
  VX_REQUIRE_PROXIES();
  // The file exists, so a request that got past the proxy would find it.
  test::WriteServedFile("proxied/refused.bin", "never");
  HttpClient client;
  client.SetNetworkOptions(Through(test::ProxyAddress("deny")));
  StringSink sink;
  const HttpResult r = client.Get(test::NginxBaseUrl() + "proxied/refused.bin", sink);
  // For plain http the proxy's refusal is its reply.
  EXPECT_EQ(r.Error, HttpError::Status) << r.Text;
  EXPECT_EQ(r.Status, 403);
  // The body of a refusal must not reach the sink, where a caller would take it for file content.
  EXPECT_EQ(sink.data, "");
}

}  // namespace
}  // namespace vx::net
