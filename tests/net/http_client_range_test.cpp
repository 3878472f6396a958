// The ranged GET against a scripted loopback server: the Range and If-Range
// asked, a 206 taken only with the exact Content-Range and length, a 200
// starting the body over, and a body broken off by the connection told
// apart from one that is ill-framed.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "support/scripted_server.h"
#include "support/string_sink.h"

namespace vx::net {
namespace {

using namespace std::chrono_literals;
using test::ScriptedConnection;
using test::ScriptedServer;
using test::StringSink;

// The whole body is "0123456789"; the caller holds "0123".
constexpr std::int64_t kTotal = 10;
// FetchRest cuts this to the asked offset, so it must be a true prefix of the full body: an offset
// of 4 keeps all of it, 0 keeps none.
constexpr char kHeld[] = "0123";

// Answers one request per connection. The reply is captured by value, so a handler built from a
// temporary string stays valid on the server's side.
ScriptedServer::Handler Replying(std::string reply) {
  return [reply](ScriptedConnection& c) {
    if (c.ReadRequest().empty()) return;
    c.Write(reply);
    // Delays the handler's return, so the client judges the reply by its headers and framing, not
    // by an early close.
    c.Pause(200ms);
  };
}

struct Fetch {
  HttpResult Result;
  RangeReply How;
  std::string Body;  // the held bytes, then what the reply brought
  int Starts = 0;
  bool Restarted = false;
  Validators Served;
};

// Runs one ranged GET the way a resuming caller would: the sink already holds the first bytes, so
// a continuation only appends. The default ifRange is the quoted tag that the 206 replies here
// also carry as ETag.
Fetch FetchRest(const std::string& url, std::int64_t from, std::string ifRange = "\"v1\"") {
  HttpClient client;
  client.SetTimeouts(2s, 2s);
  Fetch f;
  StringSink sink;
  sink.data = std::string(kHeld).substr(0, static_cast<std::size_t>(from));
  RangeAsk ask;
  ask.From = from;
  ask.IfRange = std::move(ifRange);
  ask.OnStart = [&](bool restart, const Validators& served) {
    ++f.Starts;
    f.Restarted = restart;
    f.Served = served;
    // A restart brings the body from byte 0. Without this clear, a 200 with "abcdefghij" would
    // leave "0123abcdefghij".
    if (restart) sink.data.clear();
    return true;
  };
  f.Result = client.GetRest(url, sink, kTotal, ask, f.How);
  // Taken whatever the outcome, so that tests of failed replies can check which bytes were kept or
  // added.
  f.Body = sink.data;
  return f;
}

// From offset 4 of 10 the rest is bytes 4 to 9, which makes the length 9 - 4 + 1 = 6. The request
// is compared whole, so header order and the blank line count as well.
TEST(RangedGet, AsksForTheRestUnderTheHeldVersionAndAppendsIt) {
  ScriptedServer server(
      Replying("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 4-9/10\r\nContent-Length: 6\r\nETag: "
               "\"v1\"\r\n\r\n"
               "456789"));
  const Fetch f = FetchRest(server.Url("o"), 4);
  ASSERT_TRUE(f.Result.Ok()) << f.Result.Text;
  EXPECT_EQ(f.Body, "0123456789");
  EXPECT_TRUE(f.How.Started && f.How.Continued);
  EXPECT_FALSE(f.Restarted);
  EXPECT_EQ(f.Served.ETag, "\"v1\"");
  const std::string request = server.Requests().at(0);
  EXPECT_EQ(request,
            "GET /o HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                "Range: bytes=4-\r\nIf-Range: \"v1\"\r\n\r\n");
}

// FetchRest still passes an If-Range value here, but with offset 0 neither header may be sent.
// Searching for "Range" covers both, since "If-Range" contains it.
TEST(RangedGet, WithNothingHeldAsksNoRangeAndTakesOnlyA200) {
  ScriptedServer whole(Replying("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nETag: \"v2\"\r\n\r\n0123456789"));
  Fetch f = FetchRest(whole.Url("o"), 0);
  ASSERT_TRUE(f.Result.Ok()) << f.Result.Text;
  EXPECT_EQ(f.Body, "0123456789");
  EXPECT_FALSE(f.Restarted);
  EXPECT_EQ(f.Served.ETag, "\"v2\"");
  EXPECT_EQ(whole.Requests().at(0).find("Range"), std::string::npos);

  // A part that nobody asked for is not the file.
  ScriptedServer part(Replying(
      "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-9/10\r\nContent-Length: 10\r\n\r\n0123456789"));
  // The range 0-9/10 would cover the full file, yet it is refused before the start, so the sink
  // stays empty.
  f = FetchRest(part.Url("o"), 0);
  EXPECT_EQ(f.Result.Error, HttpError::Status);
  EXPECT_FALSE(f.How.Started);
  EXPECT_EQ(f.Body, "");
}

TEST(RangedGet, A200StartsTheBodyOver) {
  ScriptedServer server(Replying("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nETag: \"v2\"\r\n\r\nabcdefghij"));
  const Fetch f = FetchRest(server.Url("o"), 4);
  ASSERT_TRUE(f.Result.Ok()) << f.Result.Text;
  EXPECT_EQ(f.Body, "abcdefghij");
  EXPECT_TRUE(f.Restarted);
  EXPECT_FALSE(f.How.Continued);
  EXPECT_EQ(f.Served.ETag, "\"v2\"");
}

// Only "bytes 4-9/10" with a length of 6 fits the question. The body must equal the held bytes
// afterwards, neither cleared for a restart nor extended, and Cut stays false because a wrong
// reply is no broken connection.
TEST(RangedGet, RefusesEveryOtherContinuationBeforeAnyByteIsTaken) {
  struct Case {
    const char* what;
    std::string reply;
  };
  // The wrong start and wrong total agree with their own lengths: 3-9 is 7 bytes and 4-10 is 7
  // bytes. They can be caught only by comparing with the offset and total that were asked.
  const std::vector<Case> cases = {
      {"416", "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */10\r\nContent-Length: 0\r\n\r\n"},
      {"no Content-Range", "HTTP/1.1 206 Partial Content\r\nContent-Length: 6\r\n\r\n456789"},
      {"another start",
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 3-9/10\r\nContent-Length: 7\r\n\r\n3456789"},
      {"another total",
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 4-10/11\r\nContent-Length: 7\r\n\r\n456789X"},
      {"not to the end",
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 4-8/10\r\nContent-Length: 5\r\n\r\n45678"},
      {"length beside the range",
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 4-9/10\r\nContent-Length: 10\r\n\r\n456789"},
      {"several parts",
       "HTTP/1.1 206 Partial Content\r\nContent-Type: multipart/byteranges; boundary=B\r\nContent-Length: "
       "6\r\n\r\n456789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedServer server(Replying(c.reply));
    const Fetch f = FetchRest(server.Url("o"), 4);
    EXPECT_FALSE(f.Result.Ok());
    EXPECT_FALSE(f.How.Started);
    EXPECT_FALSE(f.How.Cut);
    EXPECT_EQ(f.Body, kHeld);
  }
}

// The CR LF inside the value would end the If-Range line and add a header of its own. The refusal
// comes before connecting, hence no connection is counted.
TEST(RangedGet, AVersionThatCannotBeSentBackAsksNothing) {
  ScriptedServer server(Replying("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789"));
  const Fetch f = FetchRest(server.Url("o"), 4, "\"v1\"\r\nX-Smuggled: 1");
  EXPECT_EQ(f.Result.Error, HttpError::Unsupported);
  EXPECT_EQ(server.ConnectionCount(), 0);
}

// Cut is true when the connection ended inside a body that was well framed so far, and false when
// the framing itself is wrong. In both, the bytes already accepted stay in the sink.
TEST(RangedGet, TellsABodyBrokenOffFromAnIllFramedOne) {
  struct Case {
    const char* what;
    std::string reply;
    bool reset;
    bool cut;
    std::string body;
  };
  // The chunk size "a" is 10, of which 3 bytes come. In the last case a chunk of 8 exceeds the 6
  // bytes still due, and none of it may reach the sink. The 200 replies restart, so "0123" is gone
  // from their bodies.
  const std::vector<Case> cases = {
      {"closed in a continuation",
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 4-9/10\r\nContent-Length: 6\r\n\r\n45", false,
       true, "012345"},
      {"reset in a whole body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true, true, "abc"},
      {"closed in a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\nabc", false, true,
       "abc"},
      {"broken chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\nzz\r\n", false,
       false, "abc"},
      {"longer than the rest",
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 4-9/10\r\nTransfer-Encoding: chunked\r\n\r\n"
       "8\r\n45678901\r\n0\r\n\r\n",
       false, false, kHeld},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedServer server([&c](ScriptedConnection& conn) {
      if (conn.ReadRequest().empty()) return;
      conn.Write(c.reply);
      // Lets the client read what was sent before the reset, which could otherwise discard bytes
      // still waiting.
      conn.Pause(100ms);
      if (c.reset) conn.Reset();
    });
    const Fetch f = FetchRest(server.Url("o"), 4);
    EXPECT_FALSE(f.Result.Ok());
    EXPECT_TRUE(f.How.Started);
    EXPECT_EQ(f.How.Cut, c.cut) << f.Result.Text;
    EXPECT_EQ(f.Body, c.body);
  }
}

// The server stays silent for 3 s, well past the 300 ms limit, so the client's own timeout ends
// the body and not a close.
TEST(RangedGet, ABodyThatGoesSilentIsCut) {
  ScriptedServer server([](ScriptedConnection& c) {
    if (c.ReadRequest().empty()) return;
    c.Write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd");
    c.Pause(3s);
  });
  HttpClient client;
  client.SetTimeouts(1s, 300ms);
  StringSink sink;
  RangeReply how;
  // No OnStart is set in this ask, and the start and the cut must be reported through the reply
  // all the same.
  const HttpResult r = client.GetRest(server.Url("o"), sink, kTotal, {}, how);
  EXPECT_EQ(r.Error, HttpError::Timeout);
  EXPECT_TRUE(how.Started && how.Cut);
  EXPECT_EQ(sink.data, "abcd");
}

}  // namespace
}  // namespace vx::net
