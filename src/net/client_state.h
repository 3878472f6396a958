#pragma once
// The inside of an HttpClient (net/http_client.h), shared by the client and
// the HEAD series it carries (net/head_series.h): the kept connection, the
// read buffer, and the steps of one request. Nothing else includes it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/connector.h"
#include "net/http_result.h"
#include "net/request_limits.h"
#include "net/request_log.h"
#include "net/response_parser.h"
#include "net/socket.h"
#include "net/url.h"
#include "net/validators.h"

namespace vx::net {

class HttpClient;
class ProgressListener;
struct RangeAsk;
struct RangeReply;

using Clock = std::chrono::steady_clock;

// Read buffer: bodies stream through it piece by piece, whatever their size.
// 1 MiB keeps the number of socket calls low (each one is a server round
// trip under Wine) while the memory stays small and fixed.
constexpr std::size_t kBufferSize = 1024 * 1024;

// A proxy is sent the whole URL as the target (absolute form).
// A conditional request names the version it holds.
// A ranged one names the bytes it lacks and the version it holds them of.
std::string BuildRequest(const char* method, const ParsedUrl& url, bool absoluteForm,
                         const Validators* known = nullptr, const RangeAsk* range = nullptr);

HttpResult Failure(HttpError error, std::string text);

// "12.3 s", for the run log.
std::string SecondsText(Clock::duration d);

// One reply as read: its result, and whether the request may go again on a
// fresh connection (it failed before any byte of a reply came).
struct ReplyOutcome {
  HttpResult Result;
  bool Retryable = false;
};

struct ClientState {
  RequestLimits limits;
  ProgressListener* listener = nullptr;
  Connector connector;
  std::unique_ptr<Connection> connection;
  std::string connectedRoute;  // the Route::Key of the open connection
  std::vector<char> buffer = std::vector<char>(kBufferSize);
  RequestTrace trace;      // for the run log
  ReplyHead lastHead;      // of the last reply read, for LastReplyHeader
  std::string nextHeader;  // SetNextRequestHeader's line, until a request takes it

  // Adds the line set for the next request to `request` (a whole head).
  void TakeNextHeader(std::string& request) {
    if (nextHeader.empty()) return;
    request.insert(request.size() - 2, nextHeader + "\r\n");
    nextHeader.clear();
  }

  // What one request asks for; GET when `sink` is set.
  struct Ask {
    BodySink* sink = nullptr;
    std::optional<std::int64_t> expected;
    Clock::time_point start;
    const Validators* known = nullptr;  // a conditional GET: the version held
    Validators* current = nullptr;      // where a 200's validators go
    const RangeAsk* range = nullptr;    // a GET that may carry on from bytes held
    RangeReply* how = nullptr;          // how that one went
  };

  HttpResult Request(const char* method, const std::string& url, const Ask& ask);

  // A plain request's proxy asked for a sign-in (`refused`, its 407): the
  // handshake on the same connection, the request sent again with each
  // token; the last reply is the outcome (net/proxy_sign_in_exchange.cpp).
  ReplyOutcome SignInToProxy(const std::string& request, const Ask& ask, const ParsedUrl& url,
                             const Route& route, ReplyOutcome refused);

  // A new connection on `route`, opened within what is left of the request's
  // time; an Ok result once `connection` holds it, the failure otherwise.
  HttpResult OpenConnection(const ParsedUrl& url, const Route& route, const Ask& ask);

  // One request on the current connection.
  ReplyOutcome Exchange(const std::string& request, const Ask& ask);
  SocketStatus Send(const std::string& request, Clock::time_point start);
  // Reads the reply to the oldest request waiting on the connection. With
  // `moreAsked`, bytes past it are kept for the next reply; otherwise they
  // would be an answer nobody asked for and the connection is dropped.
  ReplyOutcome ReadReply(const Ask& ask, bool moreAsked);
  class ReplyReader;

  void Drop() {
    connection.reset();
    heldAt = heldSize = 0;
  }

  // The last ReadReply saw its reply through to the end, whatever its status;
  // `closeAnnounced` when that reply said the connection ends with it.
  bool replyComplete = false;
  bool closeAnnounced = false;
  // Bytes of the buffer received but not yet parsed: the start of the next
  // reply of a pipelined series.
  std::size_t heldAt = 0;
  std::size_t heldSize = 0;

  // `beforeReply`: no byte of the reply had come.
  HttpResult DeadlinePassed(const Ask& ask, std::int64_t bodyBytes, bool beforeReply = false) const {
    // Before the first byte of an object's reply the nearer of the two
    // bounds ended the wait (FirstByteDeadline): say which, from the
    // limits, not from a clock read a moment after the socket's own.
    if (beforeReply && limits.End == Clock::time_point::max() && limits.Silence <= limits.Floor)
      return Failure(HttpError::Timeout,
                     SocketErrorText(10060, "No reply within " + SecondsText(limits.Silence) +
                                                " (connect, proxy, TLS and the reply's head together)"));
    return Failure(
        HttpError::Timeout,
        SocketErrorText(10060, "Request deadline passed after " + SecondsText(Clock::now() - ask.start) +
                                   " (" + SecondsText(limits.Floor) + " plus 1 s per " +
                                   std::to_string(limits.MinRate) + " body bytes; " +
                                   std::to_string(bodyBytes) + " received)"));
  }
};

// The state of `client`, for its HEAD series.
ClientState& StateOf(HttpClient& client);

}  // namespace vx::net
