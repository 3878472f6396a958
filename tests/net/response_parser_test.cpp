#include "net/response_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx::net {
namespace {

struct Parsed {
  ResponseParser::Result result = ResponseParser::Result::NeedMore;
  std::string body;
  int status = 0;
  int heads = 0;  // times the head callback ran
  std::string error;
  std::int64_t declared = -1;
  bool keepAlive = false;
  std::size_t consumed = 0;
};

// Feeds `reply` cut into the given pieces; `closeAfter` reports the end of
// the connection once everything is fed.
Parsed ParseReply(const std::string& reply, const std::vector<std::size_t>& cuts, bool head = false,
                  bool closeAfter = false) {
  Parsed out;
  ResponseParser parser(head);
  parser.SetCallbacks(
      [&](const ReplyHead& h) {
        ++out.heads;
        out.status = h.Status;
        return true;
      },
      [&](const char* d, std::size_t n) {
        out.body.append(d, n);
        return true;
      });
  std::size_t at = 0;
  std::vector<std::size_t> ends = cuts;
  ends.push_back(reply.size());
  for (std::size_t end : ends) {
    if (end < at || end > reply.size()) continue;
    std::size_t used = 0;
    out.result = parser.Feed(reply.data() + at, end - at, &used);
    out.consumed += used;
    at = end;
    if (out.result != ResponseParser::Result::NeedMore) break;
  }
  if (closeAfter && out.result == ResponseParser::Result::NeedMore) out.result = parser.FinishAtClose();
  out.error = parser.ErrorText();
  out.declared = parser.DeclaredLength();
  out.keepAlive = parser.KeepAlive();
  return out;
}

// Every way of cutting the reply in two, plus one byte at a time.
std::vector<std::vector<std::size_t>> AwkwardCuts(std::size_t size) {
  std::vector<std::vector<std::size_t>> all;
  for (std::size_t i = 0; i <= size; ++i) all.push_back({i});
  std::vector<std::size_t> bytewise;
  for (std::size_t i = 1; i < size; ++i) bytewise.push_back(i);
  all.push_back(bytewise);
  return all;
}

struct GoodCase {
  const char* name;
  std::string reply;
  bool head;
  bool close;  // the body ends when the connection closes
  int status;
  std::string body;
};

TEST(ResponseParser, WellFormedRepliesParseTheSameWhereverTheyAreCut) {
  const GoodCase cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX: y\r\n\r\nhello", false, false, 200, "hello"},
      {"empty length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, false, 200, ""},
      {"chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: "
       "chunked\r\n\r\n5\r\nhello\r\n1A\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n",
       false, false, 200, "helloabcdefghijklmnopqrstuvwxyz"},
      {"chunked with extensions and trailers",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"
       "3;name=value;x=\"q;r\"\r\nabc\r\n2 ; ext\r\nde\r\n0;last\r\nChecksum: 1\r\nOther: 2\r\n\r\n",
       false, false, 200, "abcde"},
      {"chunked bare LF line ends", "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n3\nabc\n0\n\n", false,
       false, 200, "abc"},
      {"interim replies skipped",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: x\r\n\r\n"
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
       false, false, 200, "ok"},
      {"head has no body", "HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n\r\n", true, false, 200, ""},
      {"204 has no body", "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n", false, false, 204, ""},
      {"304 has no body", "HTTP/1.1 304 Not Modified\r\n\r\n", false, false, 304, ""},
      {"until close", "HTTP/1.0 200 OK\r\n\r\nall the rest\r\n", false, true, 200, "all the rest\r\n"},
      {"NUL bytes in body", std::string("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\na\0b", 41), false, false,
       200, std::string("a\0b", 3)},
      {"folded header and no reason", "HTTP/1.1 200\r\nX-Long: a\r\n  b\r\nContent-Length: 1\r\n\r\nz", false,
       false, 200, "z"},
  };
  for (const auto& c : cases) {
    for (const auto& cuts : AwkwardCuts(c.reply.size())) {
      const Parsed p = ParseReply(c.reply, cuts, c.head, c.close);
      ASSERT_EQ(p.result, ResponseParser::Result::Done)
          << c.name << " cut at " << cuts.front() << " of " << cuts.size() << ": " << p.error;
      EXPECT_EQ(p.status, c.status) << c.name;
      EXPECT_EQ(p.heads, 1) << c.name;
      ASSERT_EQ(p.body, c.body) << c.name << " cut at " << cuts.front();
    }
  }
}

TEST(ResponseParser, StopsAtTheEndOfItsReply) {
  const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokHTTP/1.1 200 OK\r\n";
  const Parsed p = ParseReply(reply, {});
  EXPECT_EQ(p.result, ResponseParser::Result::Done);
  EXPECT_EQ(p.body, "ok");
  EXPECT_EQ(p.consumed, reply.find("okHTTP") + 2);
}

TEST(ResponseParser, ContentLengthAndKeepAlive) {
  struct Case {
    const char* headers;
    std::int64_t declared;
    bool keepAlive;
  };
  // HEAD replies, so a bad length does not stop the parse.
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 42\r\n\r\n", 42, true},
      {"HTTP/1.1 200 OK\r\ncontent-length:  7 \r\n\r\n", 7, true},
      {"HTTP/1.1 200 OK\r\nContent-Length: 7, 7\r\n\r\n", 7, true},
      {"HTTP/1.1 200 OK\r\nContent-Length: 7\r\nX: y\r\nContent-Length: 7\r\n\r\n", 7, true},
      {"HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n", -1, true},
      {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", -1, true},
      {"HTTP/1.1 200 OK\r\nContent-Length: 1, 2\r\n\r\n", -1, true},
      {"HTTP/1.1 200 OK\r\n\r\n", -1, true},
      {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", -1, false},
      {"HTTP/1.1 200 OK\r\nCONNECTION: Upgrade, Close\r\n\r\n", -1, false},
      {"HTTP/1.0 200 OK\r\n\r\n", -1, false},
      {"HTTP/1.0 200 OK\r\nConnection: keep-alive\r\n\r\n", -1, true},
  };
  for (const auto& c : cases) {
    const Parsed p = ParseReply(c.headers, {}, /*head=*/true);
    ASSERT_EQ(p.result, ResponseParser::Result::Done) << c.headers << p.error;
    EXPECT_EQ(p.declared, c.declared) << c.headers;
    EXPECT_EQ(p.keepAlive, c.keepAlive) << c.headers;
  }
}

TEST(ResponseParser, MalformedOrTruncatedRepliesFail) {
  struct Case {
    const char* name;
    std::string reply;
    bool close;
    const char* error;  // the whole text
  };
  const Case cases[] = {
      {"not http", "SSH-2.0-OpenSSH\r\n\r\n", false, "Malformed reply status line: SSH-2.0-OpenSSH"},
      {"short status", "HTTP/1.1 20\r\n\r\n", false, "Malformed reply status line: HTTP/1.1 20"},
      {"letters in status", "HTTP/1.1 2x0 OK\r\n\r\n", false, "Malformed reply status line: HTTP/1.1 2x0 OK"},
      {"version 2", "HTTP/2 200\r\n\r\n", false, "Malformed reply status line: HTTP/2 200"},
      {"header without colon", "HTTP/1.1 200 OK\r\nNoColonHere\r\n\r\n", false,
       "Malformed reply header line: NoColonHere"},
      {"blank in name", "HTTP/1.1 200 OK\r\nBad Name: x\r\n\r\n", false,
       "Malformed reply header name: Bad Name"},
      {"fold first", "HTTP/1.1 200 OK\r\n folded\r\n\r\n", false,
       "Malformed reply header: continuation without a field"},
      {"bad length on GET", "HTTP/1.1 200 OK\r\nContent-Length: 12a\r\n\r\n", false,
       "Malformed Content-Length: 12a"},
      {"huge head", "HTTP/1.1 200 OK\r\nX: " + std::string(70 * 1024, 'a') + "\r\n\r\n", false,
       "Reply header block is larger than 64 KiB"},
      {"endless head", "HTTP/1.1 200 OK\r\nX: " + std::string(70 * 1024, 'a'), false,
       "Reply header block is larger than 64 KiB"},
      {"closed before reply", "", true, "Connection closed before any reply"},
      {"closed in head", "HTTP/1.1 200 OK\r\nContent-Le", true, "Connection closed inside the reply head"},
      {"short body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true,
       "Connection closed after 3 of 10 body bytes"},
      {"chunk cut", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", true,
       "Connection closed inside a chunked body after 2 bytes"},
      {"no last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n", true,
       "Connection closed inside a chunked body after 2 bytes"},
      {"chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false,
       "Malformed chunk size"},
      {"chunk size empty", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n\r\nab", false,
       "Malformed chunk size"},
      {"chunk size huge", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1234567890abcdef0\r\n", false,
       "Chunk size too large"},
      {"chunk longer than size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n",
       false, "Chunk data longer than its size"},
      {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 30\r\n\r\nabc", false,
       "Conflicting Content-Length headers"},
      {"a length and a bad one", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 3x\r\n\r\nabc",
       false, "Conflicting Content-Length headers"},
      {"interim flood",
       [] {
         std::string flood;
         for (int i = 0; i <= ResponseParser::kMaxInterimReplies; ++i)
           flood += "HTTP/1.1 100 Continue\r\n\r\n";
         return flood + "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
       }(),
       false, "More than 8 interim (1xx) replies"},
      {"CR without LF after size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\rab", false,
       "Malformed chunk size line end"},
  };
  for (const auto& c : cases) {
    for (const auto& cuts : {std::vector<std::size_t>{}, std::vector<std::size_t>{c.reply.size() / 2}}) {
      const Parsed p = ParseReply(c.reply, cuts, false, c.close);
      ASSERT_EQ(p.result, ResponseParser::Result::Error) << c.name;
      EXPECT_EQ(p.error, c.error) << c.name;
    }
  }
}

TEST(ResponseParser, RefusingReceiverStopsTheBody) {
  ResponseParser parser;
  int pieces = 0;
  parser.SetCallbacks(nullptr, [&](const char*, std::size_t) { return ++pieces < 2; });
  const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n";
  EXPECT_EQ(parser.Feed(reply.data(), reply.size()), ResponseParser::Result::NeedMore);
  EXPECT_EQ(parser.Feed("abc", 3), ResponseParser::Result::NeedMore);
  EXPECT_EQ(parser.Feed("def", 3), ResponseParser::Result::Error);
  EXPECT_TRUE(parser.SinkRefused());
  // Nothing more is accepted once failed.
  EXPECT_EQ(parser.Feed("x", 1), ResponseParser::Result::Error);
}

TEST(ResponseParser, HeadNamesAreCaseInsensitive) {
  ResponseParser parser;
  const std::string reply =
      "HTTP/1.1 200 OK\r\nLAST-modified: Sun, 06 Nov 1994 08:49:37 GMT\r\nLocation:\r\nContent-Length: "
      "0\r\n\r\n";
  ASSERT_EQ(parser.Feed(reply.data(), reply.size()), ResponseParser::Result::Done);
  EXPECT_EQ(parser.Head().Find("Last-Modified"), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_TRUE(parser.Head().Has("location"));
  EXPECT_EQ(parser.Head().Find("LOCATION"), "");
  EXPECT_FALSE(parser.Head().Has("etag"));
}

}  // namespace
}  // namespace vx::net
