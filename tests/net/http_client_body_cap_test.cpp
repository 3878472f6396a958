// A body larger than the receiver takes is refused from its Content-Length,
// before any of it is read: a server that announces a huge list or object
// and then trickles it cannot hold the run until the time limits fire.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "net/http_client.h"
#include "net/memory_sink.h"
#include "support/scripted_server.h"

namespace vx::net {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::ScriptedConnection;
using test::ScriptedServer;

// The head, then one body byte every 50 ms for as long as the client stays.
ScriptedServer::Handler AnnounceThenTrickle(std::string head) {
  return [head](ScriptedConnection& c) {
    if (c.ReadRequest().empty() || !c.Write(head)) return;
    while (c.Write("x") && c.Pause(50ms)) {
    }
  };
}

struct CapCase {
  const char* name;
  std::string head;
  // Runs the request into `sink`.
  std::function<HttpResult(HttpClient&, const std::string&, MemorySink&)> ask;
  const char* textPart;
};

TEST(BodyCap, ALengthOverTheCapIsRefusedAtItsHead) {
  const CapCase cases[] = {
      {"a list over its receiver's cap", "HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n\r\n",
       [](HttpClient& client, const std::string& url, MemorySink& sink) { return client.Get(url, sink); },
       "announces 1001 bytes; at most 1000 are taken"},
      {"an object over its listed size", "HTTP/1.1 200 OK\r\nContent-Length: 5000000\r\n\r\n",
       [](HttpClient& client, const std::string& url, MemorySink& sink) {
         RangeReply how;
         return client.GetRest(url, sink, 10, RangeAsk{}, how);
       },
       "announces 5000000 bytes; the check reported 10"},
  };
  for (const CapCase& c : cases) {
    ScriptedServer server(AnnounceThenTrickle(c.head));
    HttpClient client;
    RequestLimits limits;
    limits.Connect = limits.Silence = limits.Floor = 30s;
    client.SetLimits(limits);
    MemorySink sink(1000);
    const auto start = Clock::now();
    const HttpResult r = c.ask(client, server.Url("f"), sink);
    const auto took = Clock::now() - start;
    EXPECT_EQ(r.Error, HttpError::Protocol) << c.name << ": " << r.Text;
    EXPECT_NE(r.Text.find(c.textPart), std::string::npos) << c.name << ": " << r.Text;
    EXPECT_EQ(sink.Bytes(), "") << c.name;
    // Far below the trickle's length (tens of seconds) and the limits.
    EXPECT_LT(took, 2s) << c.name;
  }
}

TEST(BodyCap, ALengthAtTheCapIsTaken) {
  ScriptedServer server([](ScriptedConnection& c) {
    if (!c.ReadRequest().empty()) c.Write("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcd");
  });
  HttpClient client;
  MemorySink sink(4);
  EXPECT_TRUE(client.Get(server.Url("f"), sink).Ok());
  EXPECT_EQ(sink.Bytes(), "abcd");
}

}  // namespace
}  // namespace vx::net
