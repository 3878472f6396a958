// One clock for every phase of a request. A peer that sends one byte at a
// time, each well within the silence bound, in any phase (the TLS
// handshake, a proxy's CONNECT answer, the status line, the headers, the
// body) must not hold a request past its end; nor may a name server that
// never answers. Lists end at the hard end (RequestLimits::End); other
// requests must have their first reply byte within one silence time-out.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/connector.h"
#include "net/http_client.h"
#include "net/resolver.h"
#include "net/tls_connection.h"
#include "net/url.h"
#include "support/scripted_server.h"
#include "support/string_sink.h"

namespace vx::net {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::ScriptedConnection;
using test::ScriptedServer;
using test::StringSink;

// One byte every kDrip: far inside the silence bound below.
constexpr auto kDrip = 100ms;
constexpr auto kSilence = 1s;
constexpr auto kListClock = 2s;
// Room for a loaded machine past the clock's end, still far below what a
// read-by-read bound would allow (the trickles below last 30 s and more).
constexpr auto kSlack = 2s;

// Sends `bytes` one at a time, then stays silent until the server stops.
void Trickle(ScriptedConnection& c, const std::string& bytes) {
  for (char b : bytes) {
    if (!c.Write(std::string(1, b)) || !c.Pause(kDrip)) return;
  }
  c.Pause(60s);
}

// A TLS record header that announces a long handshake record, then its body
// at a trickle: the handshake waits for the whole record, byte by byte.
const std::string kSlowHandshake = std::string("\x16\x03\x03\x40\x00", 5) + std::string(16000, '\x01');
const std::string kEndlessHeaders = "HTTP/1.1 200 OK\r\n" + std::string(20000, 'X');
const std::string kSlowBody = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(100000, 'x');
const std::string kSlowTunnel = "HTTP/1.1 200 Connection established" + std::string(20000, ' ') + "\r\n\r\n";

struct Phase {
  const char* name;
  bool tls;
  bool viaProxy;
  ScriptedServer::Handler handler;  // of the server, or of the proxy when viaProxy
};

const Phase kPhases[] = {
    {"status line", false, false,
     [](ScriptedConnection& c) {
       c.ReadRequest();
       Trickle(c, "HTTP/1.1 200 OK" + std::string(20000, ' '));
     }},
    {"headers", false, false,
     [](ScriptedConnection& c) {
       c.ReadRequest();
       Trickle(c, kEndlessHeaders);
     }},
    {"list body", false, false,
     [](ScriptedConnection& c) {
       c.ReadRequest();
       const std::size_t head = kSlowBody.find("\r\n\r\n") + 4;
       c.Write(kSlowBody.substr(0, head));
       Trickle(c, kSlowBody.substr(head));
     }},
    {"plain request's reply through a proxy", false, true,
     [](ScriptedConnection& c) {
       c.ReadRequest();
       Trickle(c, kEndlessHeaders);
     }},
    {"TLS handshake", true, false, [](ScriptedConnection& c) { Trickle(c, kSlowHandshake); }},
    {"proxy's CONNECT answer", true, true,
     [](ScriptedConnection& c) {
       c.ReadRequest();
       Trickle(c, kSlowTunnel);
     }},
    {"TLS handshake through a proxy", true, true,
     [](ScriptedConnection& c) {
       c.ReadRequest();
       c.Write("HTTP/1.1 200 Connection established\r\n\r\n");
       // A server speaks only once the client's hello is in: a byte sent
       // with the proxy's answer would be the proxy's, and refused as such.
       c.ReadRequest(std::chrono::milliseconds(500));
       Trickle(c, kSlowHandshake);
     }},
};

HttpClient& ClientWith(HttpClient& client, Clock::time_point end, const ScriptedServer* proxy) {
  RequestLimits limits;
  limits.Connect = limits.Silence = kSilence;
  limits.Floor = 60s;
  limits.End = end;
  client.SetLimits(limits);
  NetworkOptions options;
  options.Proxy = proxy ? "127.0.0.1:" + std::to_string(proxy->Port()) : "none";
  client.SetNetworkOptions(options);
  return client;
}

std::string UrlFor(const Phase& phase, const ScriptedServer& server) {
  std::string url = server.Url("vxupdate.manifest");
  if (phase.tls) url.replace(0, 4, "https");
  return url;
}

TEST(HttpClientClock, AListRequestEndsAtItsClockWhicheverPhaseTrickles) {
  for (const Phase& phase : kPhases) {
    if (phase.tls && !TlsAvailable()) continue;
    ScriptedServer server(phase.handler);
    HttpClient client;
    const auto start = Clock::now();
    ClientWith(client, start + kListClock, phase.viaProxy ? &server : nullptr);
    StringSink sink;
    const HttpResult result = client.Get(UrlFor(phase, server), sink);
    const auto took = Clock::now() - start;
    EXPECT_EQ(result.Error, HttpError::Timeout) << phase.name << ": " << result.Text;
    EXPECT_GE(took, kListClock - 100ms) << phase.name << ": the silence bound never ran out";
    EXPECT_LT(took, kListClock + kSlack) << phase.name << ": " << result.Text;
  }
}

// Without a hard end, the phases before the reply's first byte share one
// silence time-out; the body then earns its time as before.
TEST(HttpClientClock, AnObjectRequestHasItsFirstByteWithinOneSilenceTimeOut) {
  for (const Phase& phase : kPhases) {
    // Every TLS phase comes before the reply's first byte.
    if (!phase.tls || !TlsAvailable()) continue;
    ScriptedServer server(phase.handler);
    HttpClient client;
    const auto start = Clock::now();
    ClientWith(client, Clock::time_point::max(), phase.viaProxy ? &server : nullptr);
    StringSink sink;
    const HttpResult result = client.Get(UrlFor(phase, server), sink);
    const auto took = Clock::now() - start;
    EXPECT_EQ(result.Error, HttpError::Timeout) << phase.name << ": " << result.Text;
    EXPECT_LT(took, kSilence + kSlack) << phase.name << ": " << result.Text;
  }
}

// A proxy's CONNECT answer is read on the connection's own clock, which the
// tunnel keeps for the TLS handshake after it (also on builds without TLS).
TEST(HttpClientClock, ATunnelAnswerThatTricklesEndsAtTheConnectionsDeadline) {
  ScriptedServer proxy([](ScriptedConnection& c) {
    c.ReadRequest();
    Trickle(c, kSlowTunnel);
  });
  SocketStatus status;
  const auto start = Clock::now();
  const auto connection = Connect("127.0.0.1", proxy.Port(), 5s, status, nullptr, start + kListClock);
  ASSERT_TRUE(connection) << status.Text;
  const ParsedUrl url = ParseUrl("https://updates.example/vxupdate.manifest").Value();
  const SocketStatus tunnel = OpenTunnel(*connection, url, ProxyServer{"127.0.0.1", proxy.Port()}, kSilence);
  const auto took = Clock::now() - start;
  EXPECT_EQ(tunnel.Error, HttpError::Timeout) << tunnel.Text;
  EXPECT_NE(tunnel.Text.find("deadline"), std::string::npos) << tunnel.Text;
  EXPECT_LT(took, kListClock + kSlack);
}

// Puts a resolver that never answers in place of the system's for one test.
class HangingResolver {
 public:
  HangingResolver() {
    SetHostResolverForTests([state = state_](const std::string&, int, SocketStatus& status) {
      std::unique_lock<std::mutex> hold(state->lock);
      state->released.wait(hold, [&] { return state->release; });
      status = {HttpError::HostNotFound, "released"};
      return std::vector<SocketAddress>{};
    });
  }
  // The abandoned workers end with the test, not with the process.
  ~HangingResolver() {
    SetHostResolverForTests(nullptr);
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->release = true;
    state_->released.notify_all();
  }
  HangingResolver(const HangingResolver&) = delete;
  HangingResolver& operator=(const HangingResolver&) = delete;

 private:
  struct State {
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

TEST(HttpClientClock, ANameThatNeverResolvesEndsAtTheClockOrACancel) {
  HangingResolver hanging;
  {
    HttpClient client;
    const auto start = Clock::now();
    ClientWith(client, start + kListClock, nullptr);
    StringSink sink;
    const HttpResult result = client.Get("http://updates.example.invalid/vxupdate.manifest", sink);
    EXPECT_EQ(result.Error, HttpError::Timeout) << result.Text;
    EXPECT_NE(result.Text.find("resolve updates.example.invalid"), std::string::npos) << result.Text;
    EXPECT_LT(Clock::now() - start, kListClock + kSlack);
  }
  {
    // An object request: one silence time-out.
    HttpClient client;
    const auto start = Clock::now();
    ClientWith(client, Clock::time_point::max(), nullptr);
    EXPECT_EQ(client.Head("http://updates.example.invalid/a.dll").Error, HttpError::Timeout);
    EXPECT_LT(Clock::now() - start, kSilence + kSlack);
  }
  {
    // A cancel ends the wait within a second, long before any clock.
    HttpClient client;
    ClientWith(client, Clock::time_point::max(), nullptr);
    RequestLimits limits = client.Limits();
    limits.Silence = limits.Connect = 60s;
    std::atomic<bool> cancel{false};
    limits.Cancel = &cancel;
    client.SetLimits(limits);
    const auto start = Clock::now();
    std::thread late([&cancel] {
      std::this_thread::sleep_for(300ms);
      cancel = true;
    });
    const HttpResult result = client.Head("http://updates.example.invalid/a.dll");
    late.join();
    EXPECT_EQ(result.Error, HttpError::Cancelled) << result.Text;
    EXPECT_LT(Clock::now() - start, 1300ms + kSlack);
  }
}

// An address needs no resolver, and an answer that comes in time is used.
TEST(HttpClientClock, AnAddressAndATimelyAnswerConnect) {
  ScriptedServer server([](ScriptedConnection& c) {
    while (!c.ReadRequest().empty()) c.Write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  });
  HangingResolver hanging;
  HttpClient client;
  ClientWith(client, Clock::time_point::max(), nullptr);
  StringSink sink;
  const HttpResult result = client.Get(server.Url("a"), sink);
  ASSERT_TRUE(result.Ok()) << result.Text;
  EXPECT_EQ(sink.data, "ok");
  SetHostResolverForTests([port = server.Port()](const std::string&, int, SocketStatus& status) {
    return ResolveHost("127.0.0.1", port, status);
  });
  const HttpResult named = client.Get("http://updates.example.invalid:1/b", sink);
  EXPECT_TRUE(named.Ok()) << named.Text;
}

}  // namespace
}  // namespace vx::net
