// The client against a scripted loopback server: request bytes, status
// policy, framing, faults and connection reuse.
#include "net/http_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "net/text_mode_sink.h"
#include "net/url.h"
#include "support/scripted_server.h"

namespace vx::net {
namespace {

using namespace std::chrono_literals;
using test::ScriptedConnection;
using test::ScriptedServer;

// Appends by length, so NUL bytes in a body survive. With refuse set it takes nothing and returns
// false, which the client has to report as HttpError::Sink.
struct StringSink : BodySink {
  std::string data;
  bool refuse = false;
  bool Write(const char* d, std::size_t n) override {
    if (refuse) return false;
    data.append(d, n);
    return true;
  }
};

// Keeps the calls in order. The numbers passed to Work are running totals, not the size of each
// piece, so the last one must equal the body's size.
struct Progress : ProgressListener {
  std::vector<std::int64_t> begins;
  std::vector<std::int64_t> works;
  void WorkBegin(std::int64_t expected) override { begins.push_back(expected); }
  void Work(std::int64_t soFar) override { works.push_back(soFar); }
};

// Answers every request on the connection with the same reply.
ScriptedServer::Handler ReplyAlways(std::string reply) {
  // Serves the connection until a request comes back empty or a write fails. It ignores the
  // method, so a HEAD gets the body bytes too; tests that count on reuse after a HEAD need a reply
  // without a body.
  return [reply](ScriptedConnection& c) {
    while (!c.ReadRequest().empty()) {
      if (!c.Write(reply)) return;
    }
  };
}

// Compares both requests byte for byte. The file name shows the URL mapping: the backslash becomes
// a slash, letters go to lower case, the space becomes %20 and "#" becomes %23, so that it does
// not start a fragment.
TEST(HttpClient, SendsTheFixedRequestHeaders) {
  ScriptedServer server(ReplyAlways("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
  HttpClient client;
  StringSink sink;
  ASSERT_TRUE(client.Head(MakeFileUrl(server.Url("base/"), "Sub\\My File#1.TXT")).Ok());
  ASSERT_TRUE(client.Get(server.Url("x"), sink).Ok());
  const auto requests = server.Requests();
  // Stops the test here if a request is missing, as the indexing below would otherwise run past
  // the end.
  ASSERT_EQ(requests.size(), 2u);
  const std::string common =
      " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
      "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n";
  EXPECT_EQ(requests[0], "HEAD /base/sub/my%20file%231.txt" + common);
  EXPECT_EQ(requests[1], "GET /x" + common);
}

// Covers the three date forms of HTTP and some looser ones; the two-digit year 26 must come out as
// 2026. A size or date that is absent or unreadable gives 0 or ZeroDateTime and leaves the result
// successful.
TEST(HttpClient, HeadReportsSizeAndDate) {
  struct Case {
    const char* headers;
    std::int64_t size;
    FileTime date;
  };
  const Case cases[] = {
      {"Content-Length: 1234\r\nLast-Modified: Tue, 15 Dec 2026 03:04:05 GMT\r\n", 1234,
       CivilToFileTime({2026, 12, 15, 3, 4, 5})},
      {"content-length: 9\r\nlast-modified: Tuesday, 15-Dec-26 03:04:05 GMT\r\n", 9,
       CivilToFileTime({2026, 12, 15, 3, 4, 5})},
      {"Last-Modified: Tue Dec 15 03:04:05 2026\r\n", 0, CivilToFileTime({2026, 12, 15, 3, 4, 5})},
      // The forms servers and proxies really send.
      {"Last-Modified: Tue, 15 Dec 2026 03:04:05 UTC\r\n", 0, CivilToFileTime({2026, 12, 15, 3, 4, 5})},
      {"Last-Modified: Tue, 15 Dec 2026 03:04:05 +0000\r\n", 0, CivilToFileTime({2026, 12, 15, 3, 4, 5})},
      {"Last-Modified: Tue, 1 Dec 2026 03:04:05 GMT\r\n", 0, CivilToFileTime({2026, 12, 1, 3, 4, 5})},
      {"Last-Modified: Tuesday, 15-Dec-2026 03:04:05 GMT\r\n", 0, CivilToFileTime({2026, 12, 15, 3, 4, 5})},
      {"Content-Length: lots\r\nLast-Modified: yesterday\r\n", 0, ZeroDateTime()},
      {"", 0, ZeroDateTime()},
  };
  for (const auto& c : cases) {
    // Many of these replies have no Content-Length. That is fine for a HEAD, whose reply ends with
    // its headers, so the client must not wait for a body.
    ScriptedServer server(ReplyAlways(std::string("HTTP/1.1 200 OK\r\n") + c.headers + "\r\n"));
    HttpClient client;
    const HttpResult r = client.Head(server.Url("f"));
    ASSERT_TRUE(r.Ok()) << c.headers << r.Text;
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.ContentLength, c.size) << c.headers;
    EXPECT_EQ(r.LastModified, c.date) << c.headers;
  }
}

// Runs each reply once as HEAD and once as GET, because GET is stricter: 204 and 206 pass a HEAD
// but fail a GET with Status. An empty Location counts as none, a filled one turns even a 200 into
// a redirect, and a 302 is a redirect without any Location. A 304 is a plain status failure.
TEST(HttpClient, OnlyTwoHundredsWithoutLocationSucceed) {
  struct Case {
    const char* reply;
    HttpError error;
    const char* textPart;
    // Left empty when both methods end alike; value_or below then falls back to the HEAD's error.
    std::optional<HttpError> getError = {};  // when a GET ends otherwise
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", HttpError::None, ""},
      // A file comes only with 200.
      {"HTTP/1.1 204 No Content\r\n\r\n", HttpError::None, "", HttpError::Status},
      {"HTTP/1.1 206 Partial Content\r\nContent-Length: 1\r\n\r\nx", HttpError::None, "", HttpError::Status},
      {"HTTP/1.1 200 OK\r\nLocation:\r\nContent-Length: 0\r\n\r\n", HttpError::None, ""},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", HttpError::None, ""},
      {"HTTP/1.1 200 OK\r\nLocation: http://elsewhere/\r\nContent-Length: 0\r\n\r\n", HttpError::Redirect,
       "elsewhere"},
      {"HTTP/1.1 301 Moved Permanently\r\nLocation: /b\r\nContent-Length: 0\r\n\r\n", HttpError::Redirect,
       "301"},
      {"HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n", HttpError::Redirect, "302 Found"},
      {"HTTP/1.1 307 Temporary Redirect\r\nLocation: /c\r\n\r\n", HttpError::Redirect, "307"},
      {"HTTP/1.1 304 Not Modified\r\n\r\n", HttpError::Status, "304 Not Modified"},
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found", HttpError::Status, "404 Not Found"},
      {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n", HttpError::Status, "500"},
      {"HTTP/1.1 199 Odd\r\n\r\n", HttpError::Protocol, "closed"},  // interim only, then the server stops
  };
  for (const auto& c : cases) {
    for (const bool head : {true, false}) {
      ScriptedServer server([&c](ScriptedConnection& conn) {
        if (!conn.ReadRequest().empty()) conn.Write(c.reply);
        conn.Pause(200ms);
      });
      HttpClient client;
      // Both limits are longer than the server's 200 ms pause. The lone 199 therefore ends with
      // the server's close, as Protocol, and not as a Timeout.
      client.SetTimeouts(2s, 2s);
      StringSink sink;
      const HttpResult r = head ? client.Head(server.Url("f")) : client.Get(server.Url("f"), sink);
      EXPECT_EQ(r.Error, head ? c.error : c.getError.value_or(c.error))
          << c.reply << (head ? " HEAD" : " GET") << ": " << r.Text;
      // An empty textPart is found at position 0 in any string, so this check asks nothing of the
      // successful cases.
      EXPECT_NE(r.Text.find(c.textPart), std::string::npos) << r.Text;
      // A failed reply's body never reaches the sink.
      if (!r.Ok()) {
        EXPECT_EQ(sink.data, "");
      }
    }
  }
}

// One-byte pieces can split the reply at every position: inside the status line, between CR and
// LF, inside a chunk size. The parsed body and the progress calls must be the same as when the
// reply comes in one write.
TEST(HttpClient, BodiesArriveWhateverTheWritePieces) {
  struct Case {
    const char* name;
    std::string reply;
    std::string body;
    std::int64_t expected;                       // the announced size
    std::optional<std::int64_t> checkSize = {};  // the size a HEAD reported
  };
  // The chunks hold 4 and 7 bytes, 11 together, and the ";a=b" extension and the "T" trailer must
  // not show up in the body. Chunked framing announces no size, so 0 is expected there. The NUL
  // reply is built with its length, 38 bytes of head plus 3, because a plain literal would end at
  // the first NUL.
  const Case cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world", "hello world", 11},
      {"chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;a=b\r\nhell\r\n7\r\no world\r\n0\r\nT: "
       "1\r\n\r\n",
       "hello world", 0},
      // Taken only with the size from the check, which the bar then shows.
      {"until close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhello world", "hello world", 11, 11},
      {"empty", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "", 0},
      {"NUL", std::string("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n\0\0\0", 41), std::string(3, '\0'), 3},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, c.reply.size()}) {
      ScriptedServer server([&c, piece](ScriptedConnection& conn) {
        if (conn.ReadRequest().empty()) return;
        // The short delay helps the 7-byte pieces arrive as separate reads. The one-byte run goes
        // without it to stay quick.
        conn.WriteInPieces(c.reply, piece, piece == 7 ? 1ms : 0ms);
      });
      HttpClient client;
      Progress progress;
      client.SetProgressListener(&progress);
      StringSink sink;
      const HttpResult r = client.Get(server.Url("f"), sink, c.checkSize);
      ASSERT_TRUE(r.Ok()) << c.name << " pieces of " << piece << ": " << r.Text;
      EXPECT_EQ(sink.data, c.body) << c.name;
      // WorkBegin must come exactly once, with the announced size, even for an empty body.
      ASSERT_EQ(progress.begins, std::vector<std::int64_t>{c.expected}) << c.name;
      // For an empty body it is left open whether Work is called at all.
      if (!c.body.empty()) {
        ASSERT_FALSE(progress.works.empty());
        EXPECT_EQ(progress.works.back(), static_cast<std::int64_t>(c.body.size())) << c.name;
        // Totals must grow strictly, so a Work call that brought no new bytes would fail here.
        for (std::size_t i = 1; i < progress.works.size(); ++i)
          EXPECT_GT(progress.works[i], progress.works[i - 1]);
      }
    }
  }
}

// Each fault has to give its own error kind and a text that names the cause. The handler returns
// after its step, so replies that promise more than they send are followed by the end of the
// connection.
TEST(HttpClient, BrokenRepliesFailWithTheirKind) {
  struct Case {
    const char* name;
    std::function<void(ScriptedConnection&)> after;  // runs once the request is read
    HttpError error;
    const char* textPart;
  };
  const Case cases[] = {
      {"short body",
       [](ScriptedConnection& c) { c.Write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"); },
       HttpError::Protocol, "3 of 10"},
      {"broken chunk",
       [](ScriptedConnection& c) {
         // Chunk sizes are hexadecimal: "10" promises 16 bytes and only 3 follow, so the
         // connection ends inside the chunk.
         c.Write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc");
       },
       HttpError::Protocol, "chunked"},
      {"bad chunk size",
       [](ScriptedConnection& c) { c.Write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nxyz\r\n"); },
       HttpError::Protocol, "chunk size"},
      {"malformed header",
       [](ScriptedConnection& c) { c.Write("HTTP/1.1 200 OK\r\nthis is not a header\r\n\r\n"); },
       HttpError::Protocol, "header"},
      {"garbage", [](ScriptedConnection& c) { c.Write("hello there\r\n\r\n"); }, HttpError::Protocol,
       "status line"},
      {"oversized head",
       [](ScriptedConnection& c) {
         c.Write("HTTP/1.1 200 OK\r\n");
         // Each line is 10 + 1000 + 2 = 1012 bytes, so the 65th takes the head past 64 KiB, well
         // before the 100 lines are out. The loop also ends when a write fails, as it may once the
         // client has given up and closed.
         for (int i = 0; i < 100 && c.Write("X-Filler: " + std::string(1000, 'f') + "\r\n"); ++i) {
         }
       },
       HttpError::Protocol, "64 KiB"},
      {"reset mid body",
       [](ScriptedConnection& c) {
         c.Write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
         // Gives the client time to read the head and "abc" first, so that the reset falls inside
         // the body.
         c.Pause(50ms);
         c.Reset();
       },
       HttpError::Reset, "Socket Error # 10054"},
      {"closed before reply", [](ScriptedConnection& c) { c.Close(); }, HttpError::Reset, "before any reply"},
  };
  for (const auto& c : cases) {
    // The step runs only after a request was really read. Closing at that point leaves the client
    // with a request sent and no reply at all, which counts as Reset.
    ScriptedServer server([&c](ScriptedConnection& conn) {
      if (!conn.ReadRequest().empty()) c.after(conn);
    });
    HttpClient client;
    client.SetTimeouts(2s, 2s);
    StringSink sink;
    const HttpResult r = client.Get(server.Url("f"), sink);
    // A reset can overtake the bytes before it; then the short body shows.
    const bool resetSeenAsShort = c.error == HttpError::Reset && r.Error == HttpError::Protocol;
    EXPECT_FALSE(r.Ok()) << c.name;
    if (!resetSeenAsShort) {
      EXPECT_EQ(r.Error, c.error) << c.name << ": " << r.Text;
      EXPECT_NE(r.Text.find(c.textPart), std::string::npos) << c.name << ": " << r.Text;
    }
    // A fresh connection is not retried: it says something about the server.
    EXPECT_EQ(server.ConnectionCount(), 1) << c.name;
  }
}

// The second limit, 300 ms, governs the wait for a reply. The lower bound leaves some room for
// coarse timers, and the upper one lies far below the server's 10 s pause, so only the client's
// own limit can have ended the wait. The single connection shows that a timeout is not retried.
TEST(HttpClient, SilentServerTimesOut) {
  ScriptedServer server([](ScriptedConnection& c) {
    c.ReadRequest();
    c.Pause(10s);  // cut short when the server stops
  });
  HttpClient client;
  client.SetTimeouts(2s, 300ms);
  const auto start = std::chrono::steady_clock::now();
  const HttpResult r = client.Head(server.Url("f"));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.Error, HttpError::Timeout) << r.Text;
  EXPECT_NE(r.Text.find("Socket Error # 10060"), std::string::npos) << r.Text;
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 5s);
  EXPECT_EQ(server.ConnectionCount(), 1);
}

// Two of ten bytes arrive before the silence. The result must be Timeout and not the Protocol
// error of a short body, because the connection is still open.
TEST(HttpClient, SilenceInsideABodyTimesOutToo) {
  ScriptedServer server([](ScriptedConnection& c) {
    if (c.ReadRequest().empty()) return;
    c.Write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab");
    c.Pause(10s);
  });
  HttpClient client;
  client.SetTimeouts(2s, 300ms);
  StringSink sink;
  EXPECT_EQ(client.Get(server.Url("f"), sink).Error, HttpError::Timeout);
}

TEST(HttpClient, RefusedPortIsAConnectFailure) {
  int port = 0;
  {
    // Borrows a port that was just in use. The inner scope matters: the server has to be destroyed
    // before the request, so that nobody listens there any more.
    ScriptedServer gone([](ScriptedConnection&) {});
    port = gone.Port();
  }
  HttpClient client;
  client.SetTimeouts(5s, 5s);
  const HttpResult r = client.Head("http://127.0.0.1:" + std::to_string(port) + "/f");
  EXPECT_EQ(r.Error, HttpError::Connect) << r.Text;
  EXPECT_NE(r.Text.find("Socket Error # 10061"), std::string::npos) << r.Text;
}

// The top-level domain "invalid" is reserved and never resolves, so the lookup itself fails. This
// must stay distinct from a Connect failure, where an address was found.
TEST(HttpClient, UnknownHostIsItsOwnKind) {
  HttpClient client;
  const HttpResult r = client.Head("http://vx-update-test.invalid/f");
  EXPECT_EQ(r.Error, HttpError::HostNotFound) << r.Text;
  EXPECT_NE(r.Text.find("Socket Error # 11001"), std::string::npos) << r.Text;
}

TEST(HttpClient, HttpsNeedsTlsAndNeverFallsBackToPlainHttp) {
  // A plain HTTP server, answering at once whatever it is sent.
  ScriptedServer server([](ScriptedConnection& c) {
    // Writes without ReadRequest, since the first bytes of a TLS client are no HTTP request to
    // wait for. A client that spoke plain HTTP would read this as a 400 and report Status.
    c.Write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
    c.Pause(500ms);
  });
  HttpClient client;
  client.SetTimeouts(5s, 5s);
  const std::string https = "https://127.0.0.1:" + std::to_string(server.Port()) + "/f";
  const HttpResult r = client.Head(https);
  EXPECT_FALSE(r.Ok());
#ifdef _WIN32
  // The kind shows that the handshake failed, and the single connection shows that no second,
  // plain attempt followed.
  EXPECT_EQ(r.Error, HttpError::Tls) << r.Text;
  EXPECT_EQ(server.ConnectionCount(), 1);
#else
  // No TLS in this build: refused before any connection.
  EXPECT_EQ(r.Error, HttpError::Unsupported);
  EXPECT_NE(r.Text.find("https"), std::string::npos) << r.Text;
  EXPECT_EQ(server.ConnectionCount(), 0);
#endif
}

// The first connection carries two HEADs and one GET and is ended by its third reply; the two GETs
// after that share a second one. That makes 2 connections, 5 requests and three bodies of "ok".
TEST(HttpClient, KeepsOneConnectionWhileTheServerAllows) {
  ScriptedServer server([](ScriptedConnection& c) {
    // The handler runs anew for each connection, so i counts the replies on this connection alone.
    for (int i = 0;; ++i) {
      const std::string request = c.ReadRequest();
      if (request.empty()) return;
      // The third reply on each connection ends it.
      const bool last = i == 2;
      // A HEAD reply keeps its Content-Length of 2 but must carry no body here. Extra bytes would
      // make the client give up the connection and spoil the count.
      const bool head = request.rfind("HEAD ", 0) == 0;
      c.Write(std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n") +
              (last ? "Connection: close\r\n" : "") + "\r\n" + (head ? "" : "ok"));
      if (last) return;
    }
  });
  HttpClient client;
  StringSink sink;
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(client.Head(server.Url("h")).Ok());
  ASSERT_TRUE(client.Get(server.Url("g"), sink).Ok());
  EXPECT_EQ(server.ConnectionCount(), 1);
  // The client has to open a new connection by itself after the "Connection: close", with no error
  // shown to the caller.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(client.Get(server.Url("g"), sink).Ok());
  EXPECT_EQ(sink.data, "okokok");
  EXPECT_EQ(server.ConnectionCount(), 2);
  EXPECT_EQ(server.Requests().size(), 5u);
}

// If the connection were kept, the stray "ok" would stand in front of the next status line. The
// client drops it instead, so three HEADs need three connections.
TEST(HttpClient, UnaskedBytesAfterAReplyAreNotTakenForTheNextOne) {
  // A HEAD answered with a body: those bytes must not become the next reply.
  ScriptedServer server(ReplyAlways("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
  HttpClient client;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(client.Head(server.Url("h")).Ok());
  EXPECT_EQ(server.ConnectionCount(), 3);
}

// A kept connection may die while idle, which says nothing about the request, so the client sends
// it again once on a new connection. If that one fails too, the error is returned: two connections
// in every case, never a third.
TEST(HttpClient, StaleConnectionIsRetriedOnceOnAFreshOne) {
  struct Case {
    const char* name;
    bool laterConnectionsServe;
    bool resetInsteadOfClose;
    bool ok;
    int connections;
  };
  const Case cases[] = {
      {"closed, then served", true, false, true, 2},
      {"reset, then served", true, true, true, 2},
      {"fresh one fails too", false, false, false, 2},  // exactly one retry
  };
  for (const auto& c : cases) {
    ScriptedServer server([&c](ScriptedConnection& conn) {
      // The first connection answers one request and so becomes the kept one. It then reads the
      // second request and drops it unanswered, by close or by reset.
      if (conn.Index() == 0) {
        if (conn.ReadRequest().empty()) return;
        conn.Write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        // The server drops the idle connection only once the next request came.
        if (conn.ReadRequest().empty()) return;
        c.resetInsteadOfClose ? conn.Reset() : conn.Close();
        return;
      }
      if (!c.laterConnectionsServe) {
        // Takes the request and returns without a reply, so the fresh connection fails as well.
        conn.ReadRequest();
        return;
      }
      while (!conn.ReadRequest().empty()) conn.Write("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n2");
    });
    HttpClient client;
    client.SetTimeouts(2s, 2s);
    StringSink sink;
    ASSERT_TRUE(client.Head(server.Url("a")).Ok()) << c.name;
    const HttpResult r = client.Get(server.Url("b"), sink);
    EXPECT_EQ(r.Ok(), c.ok) << c.name << ": " << r.Text;
    if (c.ok) {
      // The body arrives once: the failed first try must leave nothing in the sink.
      EXPECT_EQ(sink.data, "2");
    }
    EXPECT_EQ(server.ConnectionCount(), c.connections) << c.name;
  }
}

// A receiver that returns false ends the GET with its own error kind, apart from network faults.
// The second GET on the same client must then get the full "abc", with nothing left over from the
// refused reply.
TEST(HttpClient, ReceiverRefusalStopsTheTransfer) {
  ScriptedServer server(ReplyAlways("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc"));
  HttpClient client;
  StringSink sink;
  sink.refuse = true;
  const HttpResult r = client.Get(server.Url("f"), sink);
  EXPECT_EQ(r.Error, HttpError::Sink) << r.Text;
  // The connection is not trusted afterwards, and the next request works.
  StringSink next;
  EXPECT_TRUE(client.Get(server.Url("f"), next).Ok());
  EXPECT_EQ(next.data, "abc");
}

// Joined, the chunks read a CR LF b CR CR c NUL LF d. CR LF, a lone CR and a lone LF each become
// one CR LF, and the NUL passes through. That gives 3 + 3 + 2 + 4 + 3 = 15 bytes, counting the
// line end added after "d".
TEST(HttpClient, TextModeConvertsLineEndsSplitAcrossPieces) {
  // CR and its LF arrive in separate reads, as do a lone CR and a NUL.
  const std::vector<std::string> pieces = {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
                                           "2\r\na\r\r\n", "3\r\n\nb\r\r\n",
                                           std::string("5\r\n\rc\0\nd\r\n", 10), "0\r\n\r\n"};
  ScriptedServer server([&pieces](ScriptedConnection& c) {
    if (c.ReadRequest().empty()) return;
    for (const auto& p : pieces) {
      c.Write(p);
      // Spaces out the writes so that a CR at the end of one chunk is read before the LF that
      // opens the next. The sink then has to remember the CR between calls.
      c.Pause(20ms);
    }
  });
  HttpClient client;
  StringSink out;
  TextModeSink text(out);
  ASSERT_TRUE(client.Get(server.Url("t.txt"), text).Ok());
  // Must follow the transfer: only here can the sink know that the text is over and that the last
  // line, "d", still lacks its line end.
  ASSERT_TRUE(text.Finish());
  EXPECT_EQ(out.data, std::string("a\r\nb\r\n\r\nc\0\r\nd\r\n", 15));
}

}  // namespace
}  // namespace vx::net

namespace vx::net {
namespace {

// A large body must reach the sink as it arrives, in pieces of at most 1 MiB, and not be gathered
// first. The odd 3 bytes make the size no multiple of any block, so the last piece is a short one.
TEST(HttpClient, LargeBodiesStreamInBoundedPieces) {
  const std::size_t size = 5 * 1024 * 1024 + 3;
  ScriptedServer server([size](ScriptedConnection& c) {
    if (c.ReadRequest().empty()) return;
    c.Write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n");
    const std::string block(64 * 1024, 'z');
    for (std::size_t sent = 0; sent < size; sent += block.size()) {
      // After 80 full blocks of 64 KiB, min leaves just the last 3 bytes, so exactly the announced
      // length is sent. A failed write means the client is gone and ends the handler.
      if (!c.Write(std::string_view(block).substr(0, std::min(block.size(), size - sent)))) return;
    }
  });
  // Counts instead of storing. The largest piece shows the bound, and the number of pieces is
  // compared with the progress calls.
  struct CountingSink : BodySink {
    std::size_t total = 0;
    std::size_t largest = 0;
    int pieces = 0;
    bool Write(const char*, std::size_t n) override {
      total += n;
      largest = std::max(largest, n);
      ++pieces;
      return true;
    }
  } sink;
  HttpClient client;
  Progress progress;
  client.SetProgressListener(&progress);
  ASSERT_TRUE(client.Get(server.Url("big"), sink).Ok());
  EXPECT_EQ(sink.total, size);
  EXPECT_LE(sink.largest, std::size_t{1024 * 1024});
  EXPECT_GE(sink.pieces, 5);
  EXPECT_EQ(progress.begins, std::vector<std::int64_t>{static_cast<std::int64_t>(size)});
  // Ties the two outputs together: one Work call for each piece given to the sink.
  EXPECT_EQ(progress.works.size(), static_cast<std::size_t>(sink.pieces));
  EXPECT_EQ(progress.works.back(), static_cast<std::int64_t>(size));
}

}  // namespace
}  // namespace vx::net
