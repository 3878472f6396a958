// The run's cancel flag ends a request at whatever step a stalling server
// holds it: the reply's head, the middle of a body, the TLS handshake. The
// flag is set from another thread, as the window sets it; the request must
// end long before any of its own time limits (30 s here).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "net/http_client.h"
#include "net/tls_connection.h"
#include "support/scripted_server.h"
#include "support/string_sink.h"

namespace vx::net {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::ScriptedConnection;
using test::ScriptedServer;
using test::StringSink;

// Sets the flag after `after`, from its own thread.
class LateCancel {
 public:
  LateCancel(std::atomic<bool>& flag, std::chrono::milliseconds after)
      : thread_([&flag, after] {
          std::this_thread::sleep_for(after);
          flag = true;
        }) {}
  ~LateCancel() { thread_.join(); }
  LateCancel(const LateCancel&) = delete;
  LateCancel& operator=(const LateCancel&) = delete;

 private:
  std::thread thread_;
};

HttpClient& WatchingClient(HttpClient& client, const std::atomic<bool>& flag) {
  RequestLimits limits;
  limits.Connect = limits.Silence = limits.Floor = 30s;
  limits.Cancel = &flag;
  client.SetLimits(limits);
  return client;
}

struct StallCase {
  const char* name;
  bool tls;
  ScriptedServer::Handler handler;
};

TEST(HttpClientCancel, EndsARequestAtEveryStallWithinASecond) {
  const StallCase cases[] = {
      {"silent after the request", false,
       [](ScriptedConnection& c) {
         c.ReadRequest();
         c.Pause(30s);
       }},
      {"half a head", false,
       [](ScriptedConnection& c) {
         c.ReadRequest();
         c.Write("HTTP/1.1 200 OK\r\nContent-Le");
         c.Pause(30s);
       }},
      {"a body that trickles", false,
       [](ScriptedConnection& c) {
         c.ReadRequest();
         c.Write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
         while (c.Write("x") && c.Pause(50ms)) {
         }
       }},
      // The server takes the connection and never answers the ClientHello.
      {"TLS handshake", true, [](ScriptedConnection& c) { c.Pause(30s); }},
  };
  for (const StallCase& c : cases) {
    if (c.tls && !TlsAvailable()) continue;
    ScriptedServer server(c.handler);
    std::atomic<bool> cancel{false};
    HttpClient client;
    WatchingClient(client, cancel);
    std::string url = server.Url("f");
    if (c.tls) url.replace(0, 4, "https");
    StringSink sink;
    HttpResult result;
    const auto start = Clock::now();
    {
      LateCancel late(cancel, 300ms);
      result = client.Get(url, sink);
    }
    const auto took = Clock::now() - start;
    EXPECT_EQ(result.Error, HttpError::Cancelled) << c.name << ": " << result.Text;
    // Within a second of the flag, with room for a loaded machine.
    EXPECT_LT(took, 1300ms) << c.name;
    EXPECT_EQ(server.ConnectionCount(), 1) << c.name << ": a cancelled request is not tried again";
  }
}

// A body cut by a cancel is a sound start of the body, as after a dropped
// connection: the caller may keep it for the next run.
TEST(HttpClientCancel, ARangedBodyCutByACancelIsASoundStart) {
  ScriptedServer server([](ScriptedConnection& c) {
    c.ReadRequest();
    c.Write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nETag: \"v1\"\r\n\r\nabc");
    c.Pause(30s);
  });
  std::atomic<bool> cancel{false};
  HttpClient client;
  WatchingClient(client, cancel);
  StringSink sink;
  RangeAsk ask;
  ask.OnStart = [](bool, const Validators&) { return true; };
  RangeReply how;
  HttpResult result;
  {
    LateCancel late(cancel, 300ms);
    result = client.GetRest(server.Url("f"), sink, 10, ask, how);
  }
  EXPECT_EQ(result.Error, HttpError::Cancelled) << result.Text;
  EXPECT_TRUE(how.Started);
  EXPECT_TRUE(how.Cut);
  EXPECT_EQ(sink.data, "abc");
}

TEST(HttpClientCancel, ASetFlagSendsNothingAndAClearOneChangesNothing) {
  ScriptedServer server([](ScriptedConnection& c) {
    while (!c.ReadRequest().empty()) c.Write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi");
  });
  std::atomic<bool> cancel{false};
  HttpClient client;
  WatchingClient(client, cancel);
  StringSink sink;
  EXPECT_TRUE(client.Get(server.Url("a"), sink).Ok());
  EXPECT_EQ(sink.data, "hi");
  cancel = true;
  EXPECT_EQ(client.Get(server.Url("b"), sink).Error, HttpError::Cancelled);
  EXPECT_EQ(server.Requests().size(), 1u);
}

}  // namespace
}  // namespace vx::net
