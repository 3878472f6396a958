// The run log's line for every request, against a scripted loopback server:
// what an administrator reads for a success, a kept connection, each kind of
// failure, and that credentials never reach the log.
#include "net/request_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "support/captured_log.h"
#include "support/scripted_server.h"
#include "support/string_sink.h"

namespace vx::net {
namespace {

using namespace std::chrono_literals;
using test::CapturedLog;
using test::ScriptedConnection;
using test::ScriptedServer;

using test::StringSink;

ScriptedServer::Handler ReplyAlways(std::string reply) {
  return [reply](ScriptedConnection& c) {
    while (!c.ReadRequest().empty()) {
      if (!c.Write(reply)) return;
    }
  };
}

// The line with its time taken replaced by "N ms", which varies.
std::string Steady(const std::string& message) {
  return std::regex_replace(message, std::regex(R"( \d+ ms,)"), " N ms,");
}

std::vector<std::string> SteadyMessages(CapturedLog& log) {
  std::vector<std::string> out;
  for (const auto& m : log.Messages("net")) out.push_back(Steady(m));
  return out;
}

TEST(RequestLogUrl, CredentialsNeverShow) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://host/a", "http://host/a"},
      {"http://user:secret@host:8080/a@b", "http://***@host:8080/a@b"},
      {"http://a@b@host/", "http://***@host/"},
      {"http://user:pw@host", "http://***@host"},
      {"http://host?x=@y", "http://host?x=@y"},
      {"no scheme at all", "no scheme at all"},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(UrlForLog(url), shown) << url;
}

TEST(RequestLog, SuccessesNameStatusBytesAndConnection) {
  ScriptedServer server(ReplyAlways("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"));
  CapturedLog log;
  HttpClient client;
  StringSink sink;
  ASSERT_TRUE(client.Get(server.Url("a.dll"), sink).Ok());
  ASSERT_TRUE(client.Head(server.Url("b.dll")).Ok());
  EXPECT_EQ(SteadyMessages(log),
            (std::vector<std::string>{
                "GET " + server.Url("a.dll") + ": 200, 5 bytes received, N ms, new connection",
                "HEAD " + server.Url("b.dll") + ": 200, length 5, N ms, reused connection",
            }));
}

TEST(RequestLog, FailuresNameTheirKindAndReason) {
  int closedPort = 0;
  {
    ScriptedServer gone([](ScriptedConnection&) {});
    closedPort = gone.Port();
  }
  ScriptedServer missing(ReplyAlways("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
  ScriptedServer silent([](ScriptedConnection& c) {
    c.ReadRequest();
    c.Pause(10s);
  });
  ScriptedServer cut([](ScriptedConnection& c) {
    if (c.ReadRequest().empty()) return;
    c.Write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab");
  });
  struct Case {
    const char* what;
    std::string url;
    std::string expected;  // the start of the failure part
  };
  const std::string refusedUrl = "http://127.0.0.1:" + std::to_string(closedPort) + "/f";
  const Case cases[] = {
      {"refused", refusedUrl,
       "HEAD " + refusedUrl + ": N ms, no connection; failed: connection failed: Socket Error # 10061; "},
      {"missing", missing.Url("f"),
       "HEAD " + missing.Url("f") +
           ": 404, N ms, new connection; failed: error status: HTTP/1.1 404 Not Found"},
      {"silent", silent.Url("f"),
       "HEAD " + silent.Url("f") + ": N ms, new connection; failed: timed out (read deadline 300 ms): "},
      {"not http", "ftp://user:secret@127.0.0.1/f",
       "HEAD ftp://***@127.0.0.1/f: N ms, no connection; failed: unsupported URL: Unsupported URL scheme "
       "\"ftp\": ftp://***@127.0.0.1/f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CapturedLog log;
    HttpClient client;
    client.SetTimeouts(5s, 300ms);
    EXPECT_FALSE(client.Head(c.url).Ok());
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Severity, "WARN");
    EXPECT_EQ(Steady(lines[0].Message).substr(0, c.expected.size()), c.expected) << lines[0].Message;
    EXPECT_EQ(lines[0].Message.find("secret"), std::string::npos);
  }
  CapturedLog log;
  HttpClient client;
  StringSink sink;
  EXPECT_FALSE(client.Get(cut.Url("f"), sink).Ok());
  const auto messages = log.Messages("net");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(Steady(messages[0]),
            "GET " + cut.Url("f") +
                ": 200, 2 bytes received, N ms, new connection; failed: malformed reply: "
                "Connection closed after 2 of 10 body bytes");
}

TEST(RequestLog, AKeptConnectionTheServerClosedIsTriedAfresh) {
  ScriptedServer server([](ScriptedConnection& c) {
    if (c.ReadRequest().empty()) return;
    c.Write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    // Closes after one reply although the reply let the client keep it.
  });
  CapturedLog log;
  HttpClient client;
  ASSERT_TRUE(client.Head(server.Url("a")).Ok());
  ASSERT_TRUE(client.Head(server.Url("b")).Ok());
  const auto messages = SteadyMessages(log);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1],
            "HEAD " + server.Url("b") +
                ": 200, length 0, N ms, kept connection closed by the server, then a new connection");
}

TEST(RequestLog, DebugAddsEachReplyHeadWithoutCookies) {
  ScriptedServer server(
      ReplyAlways("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nLast-Modified: Tue, 15 Dec 2026 03:04:05 GMT\r\n"
                  "Set-Cookie: session=abc123\r\n\r\n"));
  for (LogLevel level : {LogLevel::Normal, LogLevel::Debug}) {
    CapturedLog log(level);
    HttpClient client;
    ASSERT_TRUE(client.Head(server.Url("a")).Ok());
    const auto lines = log.Lines();
    if (level == LogLevel::Normal) {
      ASSERT_EQ(lines.size(), 1u);
      continue;
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Severity, "DEBUG");
    EXPECT_EQ(lines[0].Message,
              "reply HTTP/1.1 200 OK | content-length: 0 | last-modified: Tue, 15 Dec 2026 03:04:05 GMT | "
              "set-cookie: (not logged)");
  }
}

// A Last-Modified the client cannot read leaves the file undated; the
// administrator sees the value that was sent. A missing one is not a fault.
TEST(RequestLog, AnUnreadableDateIsNamed) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"Last-Modified: yesterday\r\n",
       {"reply's Last-Modified \"yesterday\" is not a date: the file counts as undated",
        "HEAD URL: 200, length 0, N ms, new connection"}},
      {"Last-Modified: Tue, 15 Dec 2026 03:04:05 GMT\r\n", {"HEAD URL: 200, length 0, N ms, new connection"}},
      {"", {"HEAD URL: 200, length 0, N ms, new connection"}},
  };
  for (const auto& [header, expected] : cases) {
    ScriptedServer server(
        ReplyAlways(std::string("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n") + header + "\r\n"));
    CapturedLog log;
    HttpClient client;
    const HttpResult result = client.Head(server.Url("a"));
    ASSERT_TRUE(result.Ok()) << header;
    std::vector<std::string> messages;
    for (const std::string& m : SteadyMessages(log)) {
      messages.push_back(std::regex_replace(m, std::regex("HEAD [^ ]+:"), "HEAD URL:"));
    }
    EXPECT_EQ(messages, expected) << header;
  }
}

}  // namespace
}  // namespace vx::net
