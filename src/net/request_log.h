#pragma once
// The run log's account of the HTTP client: one line per request with its
// method, URL, status, bytes, time taken, the connection it used, and for a
// failure its kind and reason; at the Debug level also every reply head.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_result.h"
#include "net/response_parser.h"

namespace vx::net {

// `url` without the user name and password of its authority
// ("http://***@host/..."): the only form in which a URL may be logged.
std::string UrlForLog(std::string_view url);

// What the client did for one request besides its result; filled in by the
// client as the request goes.
class RequestTrace {
 public:
  void Reset() { *this = RequestTrace(); }
  // Each attempt to send the request; `reused` when on a kept connection.
  void Attempt(bool reused);
  // A connection stands for the current attempt.
  void Connected() { connected_ = true; }

  bool ConnectionStood() const { return connected_; }
  // "new connection", "reused connection", "no connection", ...
  std::string ConnectionText() const;

 private:
  int attempts_ = 0;
  bool firstReused_ = false;
  bool connected_ = false;
};

// Passes a body on and counts its bytes.
class CountingSink final : public BodySink {
 public:
  explicit CountingSink(BodySink& target) : target_(target) {}
  bool Write(const char* data, std::size_t size) override;
  std::optional<std::int64_t> MostBytes() const override { return target_.MostBytes(); }
  std::int64_t Bytes() const { return bytes_; }

 private:
  BodySink& target_;
  std::int64_t bytes_ = 0;
};

// One request from its start: logs it when it is finished.
class RequestLog {
 public:
  struct Deadlines {
    std::chrono::milliseconds Connect;
    std::chrono::milliseconds Read;
  };
  // Resets `trace` for this request.
  RequestLog(const char* method, const std::string& url, RequestTrace& trace, Deadlines deadlines);
  // The sink to hand the client, counting the body for the log line.
  BodySink& Counting(BodySink& sink);
  // Logs the request and hands its result back unchanged.
  HttpResult Finish(HttpResult result);

 private:
  const char* method_;
  const std::string& url_;
  RequestTrace& trace_;
  Deadlines deadlines_;
  std::chrono::steady_clock::time_point start_;
  std::optional<CountingSink> counting_;
};

// At the Debug level: the status line and every header of a reply.
void LogReplyHead(const ReplyHead& head);

// A reply's Last-Modified that is not a date in any form the client reads;
// the reply then counts as undated. Logged before the request's own line.
void LogUnreadableDate(const std::string& value);

}  // namespace vx::net
