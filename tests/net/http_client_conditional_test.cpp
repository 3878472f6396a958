// The conditional GET against a scripted loopback server: the validators
// sent and captured, a 304 taken only when asked for, and the framing of a
// 304 that carries no body while the connection goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "net/http_client.h"
#include "support/scripted_server.h"

namespace vx::net {
namespace {

using namespace std::chrono_literals;
using test::ScriptedConnection;
using test::ScriptedServer;

// Gathers body bytes in memory, so an empty data after a call shows that no body byte reached the
// sink; the 304 checks below rest on that.
struct StringSink : BodySink {
  std::string data;
  bool Write(const char* d, std::size_t n) override {
    data.append(d, n);
    return true;
  }
};

// The handler keeps its own copy of the list, so it outlives the caller's braces. Each run starts
// again at the first reply: a client that reconnects gets the first reply, not the next one.
ScriptedServer::Handler ReplyInTurn(std::vector<std::string> replies) {
  return [replies](ScriptedConnection& c) {
    for (const std::string& reply : replies) {
      if (c.ReadRequest().empty() || !c.Write(reply)) return;
    }
    // Returning ends the connection, so the pause holds it open for a while after the last reply.
    c.Pause(200ms);
  };
}

const char kList[] =
    "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nETag: \"5f-a1\"\r\n"
    "Last-Modified: Tue, 15 Dec 2026 03:04:05 GMT\r\n\r\nlist";

// Drops the request line and its line end, leaving the header lines and the blank line. The
// request must hold a line end: without one, npos + 2 wraps to 1 and only the first character
// goes.
std::string HeadersOf(const std::string& request) { return request.substr(request.find("\r\n") + 2); }

TEST(ConditionalGet, CapturesTheValidatorsAndSendsThemBack) {
  // The order matches the three calls below. A reconnect before the second call would bring the
  // 200 again and fail the check for status 304.
  ScriptedServer server(ReplyInTurn({kList, "HTTP/1.1 304 Not Modified\r\nETag: \"5f-a1\"\r\n\r\n", kList}));
  HttpClient client;
  client.SetTimeouts(2s, 2s);
  StringSink first;
  Validators seen;
  HttpResult r = client.GetIfChanged(server.Url("m"), first, {}, seen);
  ASSERT_TRUE(r.Ok()) << r.Text;
  EXPECT_EQ(first.data, "list");
  EXPECT_EQ(seen.ETag, "\"5f-a1\"");
  EXPECT_EQ(seen.LastModified, "Tue, 15 Dec 2026 03:04:05 GMT");

  // The 304 has no body and no length, yet it ends where its head ends: the
  // same connection carries the next request.
  StringSink second;
  // Filled beforehand so that the check below proves the call empties its output.
  Validators again{"stale", "stale"};
  r = client.GetIfChanged(server.Url("m"), second, seen, again);
  ASSERT_TRUE(r.Ok()) << r.Text;
  EXPECT_EQ(r.Status, 304);
  EXPECT_EQ(second.data, "");
  // Empty although this 304 repeats the ETag: a caller must keep the validators it sent, not
  // replace them with these.
  EXPECT_FALSE(again.Any());

  StringSink third;
  ASSERT_TRUE(client.Get(server.Url("m"), third).Ok());
  EXPECT_EQ(third.data, "list");
  EXPECT_EQ(server.ConnectionCount(), 1);

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].find("If-"), std::string::npos) << requests[0];
  // Compares the whole header block, so an added, missing or reordered header fails here.
  EXPECT_EQ(HeadersOf(requests[1]), "Host: 127.0.0.1:" + std::to_string(server.Port()) +
                                        "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; "
                                        "Indy Library)\r\nIf-None-Match: \"5f-a1\"\r\nIf-Modified-Since: "
                                        "Tue, 15 Dec 2026 03:04:05 GMT\r\n\r\n");
  EXPECT_EQ(requests[2].find("If-"), std::string::npos) << requests[2];
}

TEST(ConditionalGet, SendsOnlyTheValidatorsThatAreSafeToSendBack) {
  struct Case {
    Validators known;
    const char* sent;  // the conditional lines; "" for none
  };
  const std::string longTag(kMaxValidatorBytes + 1, 'x');
  // Each validator is judged on its own: in the third row the tag is dropped and the date still
  // goes out.
  const Case cases[] = {
      {{"\"a\"", ""}, "If-None-Match: \"a\"\r\n"},
      {{"", "Tue, 15 Dec 2026 03:04:05 GMT"}, "If-Modified-Since: Tue, 15 Dec 2026 03:04:05 GMT\r\n"},
      // A line end would let a stored value add headers of its own.
      {{"\"a\"\r\nX-Evil: 1", "Tue, 15 Dec 2026 03:04:05 GMT"},
       "If-Modified-Since: Tue, 15 Dec 2026 03:04:05 GMT\r\n"},
      {{"\"\x01\"", "\xb0\xa1"}, ""},
      {{longTag, ""}, ""},
  };
  for (const Case& c : cases) {
    ScriptedServer server(ReplyInTurn({kList}));
    HttpClient client;
    client.SetTimeouts(2s, 2s);
    StringSink sink;
    Validators seen;
    ASSERT_TRUE(client.GetIfChanged(server.Url("m"), sink, c.known, seen).Ok());
    const std::string request = server.Requests().at(0);
    // Anchors the conditional lines between the last fixed header and the blank line. With sent
    // empty, the tail is "Indy Library)" and two line ends, so an unexpected conditional line
    // after that header fails too.
    const std::string tail = "Indy Library)\r\n" + std::string(c.sent) + "\r\n";
    EXPECT_EQ(request.substr(request.size() - tail.size()), tail) << c.sent;
  }
}

TEST(ConditionalGet, NotModifiedCountsOnlyWhenAskedFor) {
  const std::string notModified = "HTTP/1.1 304 Not Modified\r\n\r\n";
  struct Case {
    const char* what;
    Validators known;
    std::string reply;
    HttpError error;
  };
  const Case cases[] = {
      {"unconditional", {}, notModified, HttpError::Status},
      // Nothing fit to send leaves the request unconditional.
      {"unsendable validator", {"\"a\"\n", ""}, notModified, HttpError::Status},
      {"conditional", {"\"a\"", ""}, notModified, HttpError::None},
      {"conditional, moved",
       {"\"a\"", ""},
       "HTTP/1.1 304 Not Modified\r\nLocation: /x\r\n\r\n",
       HttpError::Redirect},
      {"conditional, other status",
       {"\"a\"", ""},
       "HTTP/1.1 412 Precondition Failed\r\nContent-Length: 0\r\n\r\n",
       HttpError::Status},
  };
  for (const Case& c : cases) {
    ScriptedServer server(ReplyInTurn({c.reply}));
    HttpClient client;
    client.SetTimeouts(2s, 2s);
    StringSink sink;
    Validators seen;
    const HttpResult r = client.GetIfChanged(server.Url("m"), sink, c.known, seen);
    EXPECT_EQ(r.Error, c.error) << c.what << ": " << r.Text;
    // "HTTP/1.1 " takes nine characters, so index 9 is the first status digit: '3' then '0' means
    // 304, and the only other status in the table is 412.
    EXPECT_EQ(r.Status, c.reply[9] == '3' && c.reply[10] == '0' ? 304 : 412) << c.what;
    EXPECT_EQ(sink.data, "") << c.what;
    // Picks the rows where a 304 answered a request that carried no validator; the 412 row is a
    // Status error with another text.
    if (c.error == HttpError::Status && r.Status == 304) {
      EXPECT_NE(r.Text.find("named no version it holds"), std::string::npos) << r.Text;
    }
  }
  // A plain GET and a HEAD are never conditional.
  ScriptedServer server(ReplyInTurn({notModified, notModified}));
  HttpClient client;
  client.SetTimeouts(2s, 2s);
  StringSink sink;
  EXPECT_EQ(client.Get(server.Url("m"), sink).Error, HttpError::Status);
  EXPECT_EQ(client.Head(server.Url("m")).Error, HttpError::Status);
}

// The reply is 59 bytes and its closing blank line takes the last four. Pieces of 3 part those
// four in the middle, pieces of 7 after the first byte, and pieces of 1 everywhere.
TEST(ConditionalGet, ANotModifiedSplitAtEveryByteEndsAtItsHead) {
  const std::string reply = "HTTP/1.1 304 Not Modified\r\nETag: \"a\"\r\nContent-Length: 4\r\n\r\n";
  for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(7)}) {
    // Capturing by reference works because the server is destroyed at the end of each round,
    // before piece changes and while reply still lives.
    ScriptedServer server([&](ScriptedConnection& c) {
      for (int i = 0; i < 2; ++i) {
        if (c.ReadRequest().empty() || !c.WriteInPieces(reply, piece, 1ms)) return;
      }
      c.Pause(200ms);
    });
    HttpClient client;
    client.SetTimeouts(2s, 2s);
    // The second round shows that the first left the connection usable: a client waiting for the
    // four announced bytes would get none, as the server writes again only after another request.
    for (int i = 0; i < 2; ++i) {
      StringSink sink;
      Validators seen;
      // Content-Length on a 304 names the full body's size: no body follows.
      const HttpResult r = client.GetIfChanged(server.Url("m"), sink, {"\"a\"", ""}, seen);
      ASSERT_TRUE(r.Ok()) << piece << ": " << r.Text;
      EXPECT_EQ(sink.data, "");
    }
    EXPECT_EQ(server.ConnectionCount(), 1) << piece;
  }
}

}  // namespace
}  // namespace vx::net
