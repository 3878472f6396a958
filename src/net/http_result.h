#pragma once
// What one request of the HTTP client gives back (its result) and where a
// reply body goes (a sink that takes it in pieces). Apart from the client,
// so that the run log's account of a request needs only these.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "net/http_error.h"
#include "sys/file_time.h"

namespace vx::net {

struct HttpResult {
  HttpError Error = HttpError::None;
  std::string Text;                // human-readable failure text; empty on success
  int Status = 0;                  // final status code when one arrived
  std::int64_t ContentLength = 0;  // 0 when missing or not numeric
  bool LengthKnown = false;        // the reply carried a usable Content-Length
  FileTime LastModified = 0;       // UTC; ZeroDateTime() when missing or invalid
  // A 503 or 429 reply's Retry-After, as a wait (net/retry_after.h); none
  // for any other reply or a missing or unreadable value.
  std::optional<std::chrono::seconds> RetryAfter{};
  bool Ok() const { return Error == HttpError::None; }
};

// Receives a reply body in pieces. Returning false stops the transfer with
// HttpError::Sink.
class BodySink {
 public:
  virtual ~BodySink() = default;
  virtual bool Write(const char* data, std::size_t size) = 0;
  // The most body bytes this receiver takes, when it has a cap: a reply
  // whose Content-Length is larger is refused at its head (Protocol),
  // before a byte of its body is read.
  virtual std::optional<std::int64_t> MostBytes() const { return std::nullopt; }
};

}  // namespace vx::net
