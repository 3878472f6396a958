// The client against servers that misbehave on purpose or by accident:
// replies that never end, replies that are not the file, and error replies
// that should not cost a new connection.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "net/http_client.h"
#include "net/response_parser.h"
#include "support/scripted_server.h"
#include "support/string_sink.h"

namespace vx::net {
namespace {

using namespace std::chrono_literals;
using test::ScriptedConnection;
using test::ScriptedServer;
using Clock = std::chrono::steady_clock;

using test::StringSink;

// Short bounds so a hostile reply is cut in about a second: a request may
// take 1 s plus 1 s per 1,000 body bytes, with 400 ms of silence at most.
RequestLimits TestLimits() {
  RequestLimits limits;
  limits.Connect = 2s;
  limits.Silence = 400ms;
  limits.Floor = 1s;
  limits.MinRate = 1000;
  return limits;
}

constexpr auto kAtMost = 4s;  // no case may take longer than this

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

enum class Method { Head, Get };

struct HostileCase {
  const char* name;
  Method method;
  std::optional<std::int64_t> checkSize;           // the size the check reported (GET)
  std::function<void(ScriptedConnection&)> serve;  // once the request is read
  HttpError error;
  const char* textPart;
  const char* body;  // what reached the receiver; nullptr: not checked
};

void DripForever(ScriptedConnection& c, const std::string& piece) {
  while (c.Write(piece) && c.Pause(50ms)) {
  }
}

const std::string kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
const std::string kFiveChunked = "2\r\nab\r\n3\r\ncde\r\n0\r\n\r\n";

const HostileCase kHostileCases[] = {
    // Replies that never end.
    {"drip body: one byte per 50 ms", Method::Get, 1000,
     [](ScriptedConnection& c) {
       c.Write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
       DripForever(c, "x");
     },
     HttpError::Timeout, "Request deadline passed", nullptr},
    {"drip head: one header byte per 50 ms",
     Method::Head,
     {},
     [](ScriptedConnection& c) {
       c.Write("HTTP/1.1 200 OK\r\nX-Slow: ");
       DripForever(c, "s");
     },
     HttpError::Timeout,
     "Request deadline passed",
     ""},
    {"endless 100 Continue",
     Method::Head,
     {},
     [](ScriptedConnection& c) { DripForever(c, Repeat("HTTP/1.1 100 Continue\r\n\r\n", 50)); },
     HttpError::Protocol,
     "interim (1xx) replies",
     ""},
    {"slow 100 Continue, one per 50 ms", Method::Get, 3,
     [](ScriptedConnection& c) { DripForever(c, "HTTP/1.1 100 Continue\r\n\r\n"); }, HttpError::Protocol,
     "interim (1xx) replies", ""},
    {"stall after the head", Method::Get, 10,
     [](ScriptedConnection& c) {
       c.Write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab");
       c.Pause(10s);
     },
     HttpError::Timeout, "Connection timed out", "ab"},
    {"oversized head",
     Method::Head,
     {},
     [](ScriptedConnection& c) {
       c.Write("HTTP/1.1 200 OK\r\n" + Repeat("X-Fill: " + std::string(990, 'f') + "\r\n", 70));
     },
     HttpError::Protocol,
     "64 KiB",
     ""},

    // Bodies framed only by the connection's end.
    {"close-framed, shorter than the check said", Method::Get, 10,
     [](ScriptedConnection& c) { c.Write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nabc"); },
     HttpError::Protocol, "has 3 bytes; the check reported 10", nullptr},
    {"close-framed, longer than the check said", Method::Get, 2,
     [](ScriptedConnection& c) { c.Write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nabc"); },
     HttpError::Protocol, "longer than the 2 bytes", ""},
    {"close-framed, no size from the check",
     Method::Get,
     {},
     [](ScriptedConnection& c) { c.Write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nabc"); },
     HttpError::Protocol,
     "no length",
     ""},
    {"close-framed, as long as the check said", Method::Get, 3,
     [](ScriptedConnection& c) { c.Write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nabc"); },
     HttpError::None, "", "abc"},

    // Replies that are not the file.
    {"identity coding with a length", Method::Get, 100,
     [](ScriptedConnection& c) {
       c.Write("HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\nContent-Length: 100\r\n\r\nabc");
     },
     HttpError::Protocol, "Unsupported transfer coding: identity", ""},
    {"gzip, chunked",
     Method::Get,
     {},
     [](ScriptedConnection& c) {
       c.Write("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" + kFiveChunked);
     },
     HttpError::Protocol,
     "Unsupported transfer coding: gzip, chunked",
     ""},
    {"gzip and chunked in two headers",
     Method::Get,
     {},
     [](ScriptedConnection& c) {
       c.Write("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" +
               kFiveChunked);
     },
     HttpError::Protocol,
     "Unsupported transfer coding",
     ""},
    {"chunked and a Content-Length", Method::Get, 5,
     [](ScriptedConnection& c) {
       c.Write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n" + kFiveChunked);
     },
     HttpError::Protocol, "both Transfer-Encoding and Content-Length", ""},
    {"206 Partial Content", Method::Get, 3,
     [](ScriptedConnection& c) {
       c.Write("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-0/3\r\nContent-Length: 1\r\n\r\na");
     },
     HttpError::Status, "206 Partial Content", ""},
    {"204 No Content",
     Method::Get,
     {},
     [](ScriptedConnection& c) { c.Write("HTTP/1.1 204 No Content\r\n\r\n"); },
     HttpError::Status,
     "204",
     ""},
    {"two different lengths",
     Method::Get,
     {},
     [](ScriptedConnection& c) {
       c.Write("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\nabcde");
     },
     HttpError::Protocol,
     "Conflicting Content-Length",
     ""},
    {"two different lengths on HEAD",
     Method::Head,
     {},
     [](ScriptedConnection& c) {
       c.Write("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\n");
     },
     HttpError::Protocol,
     "Conflicting Content-Length",
     ""},
    {"the same length twice", Method::Get, 3,
     [](ScriptedConnection& c) {
       c.Write("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc");
     },
     HttpError::None, "", "abc"},
    {"length other than the check's", Method::Get, 5,
     [](ScriptedConnection& c) { c.Write("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc"); },
     HttpError::Protocol, "announces 3 bytes; the check reported 5", ""},
    {"length and no size from the check",
     Method::Get,
     {},
     [](ScriptedConnection& c) { c.Write("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc"); },
     HttpError::None,
     "",
     "abc"},
    {"chunked, longer than the check said", Method::Get, 2,
     [](ScriptedConnection& c) { c.Write(kChunked + kFiveChunked); }, HttpError::Protocol,
     "longer than the 2 bytes", nullptr},
    {"chunked, shorter than the check said", Method::Get, 9,
     [](ScriptedConnection& c) { c.Write(kChunked + kFiveChunked); }, HttpError::Protocol,
     "has 5 bytes; the check reported 9", nullptr},
    {"chunked, as long as the check said", Method::Get, 5,
     [](ScriptedConnection& c) { c.Write(kChunked + kFiveChunked); }, HttpError::None, "", "abcde"},
    {"chunked, no size from the check",
     Method::Get,
     {},
     [](ScriptedConnection& c) { c.Write(kChunked + kFiveChunked); },
     HttpError::None,
     "",
     "abcde"},
};

TEST(HostileReplies, EachEndsAsExpectedWithinItsBounds) {
  for (const HostileCase& c : kHostileCases) {
    ScriptedServer server([&c](ScriptedConnection& conn) {
      if (!conn.ReadRequest().empty()) c.serve(conn);
    });
    HttpClient client;
    client.SetLimits(TestLimits());
    StringSink sink;
    const auto start = Clock::now();
    const HttpResult r = c.method == Method::Head ? client.Head(server.Url("f"))
                                                  : client.Get(server.Url("f"), sink, c.checkSize);
    const auto took = Clock::now() - start;
    EXPECT_EQ(r.Error, c.error) << c.name << ": " << r.Text;
    EXPECT_NE(r.Text.find(c.textPart), std::string::npos) << c.name << ": " << r.Text;
    if (c.body) {
      EXPECT_EQ(sink.data, c.body) << c.name;
    }
    EXPECT_LT(took, kAtMost) << c.name;
  }
}

// The deadline bounds the whole request, not only the gaps: the drip above
// would otherwise run for 1,000 x 50 ms. It grows with the body, so a steady
// transfer of any size is never cut.
TEST(HostileReplies, DeadlineGrowsWithTheBodyAndCutsOnlyWhatFallsBehind) {
  struct Case {
    const char* name;
    std::size_t piece;  // bytes per write, one write per 20 ms
    bool ok;
  };
  const std::size_t size = 6000;
  const Case cases[] = {
      // 3,000 bytes/s against a minimum of 1,000: about 2 s, longer than the 1 s floor.
      {"steady above the minimum rate", 60, true},
      // 250 bytes/s: behind after about 1.3 s.
      {"steady below the minimum rate", 5, false},
  };
  for (const Case& c : cases) {
    ScriptedServer server([&c, size](ScriptedConnection& conn) {
      if (conn.ReadRequest().empty()) return;
      conn.Write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n");
      conn.WriteInPieces(std::string(size, 'd'), c.piece, 20ms);
    });
    HttpClient client;
    client.SetLimits(TestLimits());
    StringSink sink;
    const auto start = Clock::now();
    const HttpResult r = client.Get(server.Url("f"), sink, static_cast<std::int64_t>(size));
    const auto took = Clock::now() - start;
    EXPECT_EQ(r.Ok(), c.ok) << c.name << ": " << r.Text;
    if (c.ok) {
      EXPECT_EQ(sink.data.size(), size) << c.name;
      EXPECT_GT(took, TestLimits().Floor) << c.name << ": the case must outlast the floor to mean anything";
    } else {
      EXPECT_EQ(r.Error, HttpError::Timeout) << c.name;
      EXPECT_NE(r.Text.find("Request deadline passed"), std::string::npos) << r.Text;
      EXPECT_LT(took, 3s) << c.name;
    }
  }
}

// A hard end set by the caller ends a request that keeps the minimum rate
// (which would otherwise run as long as its body lasts): a list trickled
// at the rate a desk accepts may not hold the main program back for long.
TEST(HostileReplies, HardEndCutsEvenATransferAboveTheMinimumRate) {
  const std::size_t size = 6000;
  ScriptedServer server([size](ScriptedConnection& conn) {
    if (conn.ReadRequest().empty()) return;
    conn.Write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n");
    conn.WriteInPieces(std::string(size, 'd'), 60, 20ms);  // 3,000 bytes/s: about 2 s in all
  });
  RequestLimits limits = TestLimits();
  const auto start = Clock::now();
  limits.End = start + 700ms;
  HttpClient client;
  client.SetLimits(limits);
  StringSink sink;
  const HttpResult r = client.Get(server.Url("f"), sink, static_cast<std::int64_t>(size));
  const auto took = Clock::now() - start;
  EXPECT_EQ(r.Error, HttpError::Timeout) << r.Text;
  EXPECT_LT(sink.data.size(), size);
  EXPECT_GE(took, 600ms);
  EXPECT_LT(took, 1500ms);
}

// A server that accepts and never answers: the deadline cuts the wait even
// when the silence time-out is longer, and the text says which bound ended it.
TEST(HostileReplies, SilentServerEndsAtTheNearerBound) {
  struct Case {
    const char* name;
    std::chrono::milliseconds silence;
    std::chrono::milliseconds floor;
    const char* textPart;
  };
  const Case cases[] = {
      {"deadline first", 5s, 300ms, "Request deadline passed"},
      // Before the reply's first byte the silence time-out is also the bound
      // of the request's phases together.
      {"silence first", 300ms, 5s, "No reply within 0.3 s"},
  };
  for (const Case& c : cases) {
    ScriptedServer server([](ScriptedConnection& conn) {
      conn.ReadRequest();
      conn.Pause(10s);
    });
    RequestLimits limits = TestLimits();
    limits.Silence = c.silence;
    limits.Floor = c.floor;
    HttpClient client;
    client.SetLimits(limits);
    const auto start = Clock::now();
    const HttpResult r = client.Head(server.Url("f"));
    const auto took = Clock::now() - start;
    EXPECT_EQ(r.Error, HttpError::Timeout) << c.name;
    EXPECT_NE(r.Text.find("Socket Error # 10060"), std::string::npos) << r.Text;
    EXPECT_NE(r.Text.find(c.textPart), std::string::npos) << c.name << ": " << r.Text;
    EXPECT_GE(took, 250ms) << c.name;
    EXPECT_LT(took, 2s) << c.name;
  }
}

// Error replies that are framed leave the connection for the next request;
// a body too long to read away, or one framed by the connection's end, does not.
TEST(HostileReplies, FramedErrorRepliesKeepTheConnection) {
  struct Case {
    const char* name;
    Method method;
    std::string errorReply;
    int connections;  // after the error reply and one good request
  };
  const std::string bigBody(100 * 1024, 'n');
  const Case cases[] = {
      {"HEAD 404", Method::Head, "HTTP/1.1 404 Not Found\r\nContent-Length: 153\r\n\r\n", 1},
      {"HEAD 500", Method::Head, "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n", 1},
      {"HEAD 301", Method::Head, "HTTP/1.1 301 Moved\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n", 1},
      {"GET 404 with a small body", Method::Get,
       "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found", 1},
      {"GET 404 chunked", Method::Get,
       "HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nnot found\r\n0\r\n\r\n", 1},
      {"GET 404 with a 64 KiB body", Method::Get,
       "HTTP/1.1 404 Not Found\r\nContent-Length: 65536\r\n\r\n" + std::string(65536, 'n'), 1},
      {"GET 404 with a 100 KiB body", Method::Get,
       "HTTP/1.1 404 Not Found\r\nContent-Length: " + std::to_string(bigBody.size()) + "\r\n\r\n" + bigBody,
       2},
      {"GET 404 with 100 KiB chunked", Method::Get,
       "HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n19000\r\n" + bigBody + "\r\n0\r\n\r\n",
       2},
      {"GET 404 framed by the close", Method::Get, "HTTP/1.1 404 Not Found\r\n\r\nnot found", 2},
      {"GET 404 saying close", Method::Get,
       "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", 2},
  };
  for (const Case& c : cases) {
    ScriptedServer server([&c](ScriptedConnection& conn) {
      for (int i = 0;; ++i) {
        const std::string request = conn.ReadRequest();
        if (request.empty()) return;
        const bool head = request.rfind("HEAD ", 0) == 0;
        if (request.find(" /missing ") != std::string::npos) {
          const std::string& reply = c.errorReply;
          // A HEAD reply carries no body whatever its length says.
          conn.Write(head ? reply.substr(0, reply.find("\r\n\r\n") + 4) : reply);
          if (reply.find("Content-Length") == std::string::npos &&
              reply.find("Transfer-Encoding") == std::string::npos)
            return;
          continue;
        }
        conn.Write(std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n") + (head ? "" : "ok"));
      }
    });
    HttpClient client;
    client.SetLimits(TestLimits());
    StringSink sink;
    const HttpResult failed = c.method == Method::Head ? client.Head(server.Url("missing"))
                                                       : client.Get(server.Url("missing"), sink);
    EXPECT_FALSE(failed.Ok()) << c.name;
    EXPECT_NE(failed.Error, HttpError::Protocol) << c.name << ": " << failed.Text;
    EXPECT_EQ(sink.data, "") << c.name << ": an error body never reaches the receiver";
    const HttpResult next = c.method == Method::Head ? client.Head(server.Url("found"))
                                                     : client.Get(server.Url("found"), sink, 2);
    EXPECT_TRUE(next.Ok()) << c.name << ": " << next.Text;
    EXPECT_EQ(server.ConnectionCount(), c.connections) << c.name;
  }
}

TEST(HostileReplies, HugeAnnouncedSizesAreReportedNotWrapped) {
  struct Case {
    const char* length;
    bool known;
    std::int64_t reported;
  };
  const Case cases[] = {
      {"999999999999999999", true, 999999999999999999},
      {"9999999999999999999", false, 0},  // past what the client reads as a number
      {"0", true, 0},
  };
  for (const Case& c : cases) {
    ScriptedServer server([&c](ScriptedConnection& conn) {
      while (!conn.ReadRequest().empty())
        conn.Write(std::string("HTTP/1.1 200 OK\r\nContent-Length: ") + c.length + "\r\n\r\n");
    });
    HttpClient client;
    const HttpResult r = client.Head(server.Url("f"));
    ASSERT_TRUE(r.Ok()) << c.length << ": " << r.Text;
    EXPECT_EQ(r.LengthKnown, c.known) << c.length;
    EXPECT_EQ(r.ContentLength, c.reported) << c.length;
  }
}

}  // namespace
}  // namespace vx::net
