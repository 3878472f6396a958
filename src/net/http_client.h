#pragma once
// The HTTP/1.1 client of the check and download passes: http and https,
// direct or through a proxy (see net/connector.h), one keep-alive
// connection, HEAD and streamed GET, redirects never followed. Every request
// is bounded in time (see request_limits.h); a framed error reply leaves the
// connection open for the next request. Its HEAD series (net/head_series.h)
// comes with it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/head_series.h"
#include "net/http_error.h"
#include "net/http_result.h"
#include "net/network_options.h"
#include "net/request_limits.h"
#include "net/validators.h"
#include "sys/file_time.h"

namespace vx::net {

// Transfer notifications, on the calling thread.
class ProgressListener {
 public:
  virtual ~ProgressListener() = default;
  virtual void WorkBegin(std::int64_t expectedBytes) = 0;  // 0 when unknown
  virtual void Work(std::int64_t bytesSoFar) = 0;
};

// A GET that carries on from the first `From` bytes of a body the caller
// already holds, fetched under the validator `IfRange` (a strong ETag or a
// Last-Modified date of the reply they came with).
struct RangeAsk {
  std::int64_t From = 0;  // 0: the whole body, no Range asked
  std::string IfRange;
  // Once the reply's head is accepted, before any body byte: `restart` when
  // it carries the whole body although a range was asked (what is held must
  // go), `served` the reply's validators. False refuses the reply (Sink).
  std::function<bool(bool restart, const Validators& served)> OnStart;
};
// How a GetRest went, beyond its result.
struct RangeReply {
  bool Started = false;    // OnStart was called: body bytes may have reached the sink
  bool Continued = false;  // a 206 brought the rest after the bytes held
  // The body stopped early because the connection closed, broke or went
  // silent: what reached the sink is a sound start of the body.
  bool Cut = false;
};

struct ClientState;  // the connection and its buffer (net/client_state.h)

class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Connect and silence time-outs; both default to 30 seconds.
  void SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds read);
  void SetLimits(const RequestLimits& limits);
  const RequestLimits& Limits() const;
  void SetProgressListener(ProgressListener* listener);
  // Proxy and extra trusted roots; by default the user's system proxy and
  // the system's roots only. Applies from the next new connection.
  void SetNetworkOptions(const NetworkOptions& options);
  // One header line ("Name: value", no line end) that goes with the next
  // request sent, and with no later one (a retry of that request carries it
  // again); "" sends none.
  void SetNextRequestHeader(std::string line);

  // Any 2xx reply without a Location succeeds.
  HttpResult Head(const std::string& url);
  // A file comes only from a 200 reply framed by Content-Length or chunked
  // coding, with at most one distinct Content-Length. `expectedSize`, the
  // size a HEAD reported, must then match the body's; a body framed only by
  // the connection's end is taken only when it is given and matches.
  HttpResult Get(const std::string& url, BodySink& sink, std::optional<std::int64_t> expectedSize = {});
  // The first value of header `name` (any case) in the final head of the
  // last reply read, whatever its status; "" when absent or when no head
  // arrived. For reports on how a server serves a file (Content-Encoding,
  // Cache-Control, Accept-Ranges), not for decisions of the passes.
  std::string LastReplyHeader(std::string_view name) const;
  // GET unless the resource is unchanged since the reply `known` came with:
  // If-None-Match and If-Modified-Since go with the request for those of
  // `known`'s values that may be sent back. A 304 then succeeds with Status
  // 304 and no byte reaches the sink; any other reply is taken as Get takes
  // it, and a 200's validators go to `current` (cleared first). A 304 to a
  // request that carried no validator fails as it does with Get.
  HttpResult GetIfChanged(const std::string& url, BodySink& sink, const Validators& known,
                          Validators& current);
  // GET of a body of `total` bytes. With ask.From > 0 it asks
  // `Range: bytes=From-` with `If-Range: IfRange` (a value that may not be
  // sent back fails as Unsupported, nothing sent): a 206 whose Content-Range
  // is exactly `bytes From-(total-1)/total` and whose body has the
  // remaining length brings the rest; a 200 brings the whole body again.
  // Any other reply fails as Get fails, a 206 otherwise framed and a 206 to
  // a request that asked no range included. Progress counts the bytes this
  // reply brings.
  HttpResult GetRest(const std::string& url, BodySink& sink, std::int64_t total, const RangeAsk& ask,
                     RangeReply& how);

 private:
  // The HEAD series (net/head_series.h) works on the same connection.
  friend ClientState& StateOf(HttpClient& client);
  std::unique_ptr<ClientState> impl_;
};

}  // namespace vx::net
