#pragma once
// The HTTP/1.1 client of the check and download passes: http and https,
// direct or through a proxy (see net/connector.h), one keep-alive
// connection, HEAD and streamed GET, redirects never followed.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "net/http_error.h"
#include "net/network_options.h"
#include "sys/file_time.h"

namespace vx::net {

struct HttpResult {
  HttpError Error = HttpError::None;
  std::string Text;                // human-readable failure text; empty on success
  int Status = 0;                  // final status code when one arrived
  std::int64_t ContentLength = 0;  // 0 when missing or not numeric
  FileTime LastModified = 0;       // UTC; ZeroDateTime() when missing or invalid
  bool Ok() const { return Error == HttpError::None; }
};

// Receives a reply body in pieces. Returning false stops the transfer with
// HttpError::Sink.
class BodySink {
 public:
  virtual ~BodySink() = default;
  virtual bool Write(const char* data, std::size_t size) = 0;
};

// Transfer notifications, on the calling thread.
class ProgressListener {
 public:
  virtual ~ProgressListener() = default;
  virtual void WorkBegin(std::int64_t expectedBytes) = 0;  // 0 when unknown
  virtual void Work(std::int64_t bytesSoFar) = 0;
};

class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Both default to 30 seconds.
  void SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds read);
  void SetProgressListener(ProgressListener* listener);
  // Proxy and extra trusted roots; by default the user's system proxy and
  // the system's roots only. Applies from the next new connection.
  void SetNetworkOptions(const NetworkOptions& options);

  HttpResult Head(const std::string& url);
  HttpResult Get(const std::string& url, BodySink& sink);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vx::net
