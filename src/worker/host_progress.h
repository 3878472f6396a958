#pragma once
// Forwards the HTTP client's transfer notifications to the window.
#include "net/http_client.h"
#include "worker/worker_host.h"

namespace vx {

class HostProgress final : public net::ProgressListener {
 public:
  explicit HostProgress(WorkerHost& host) : host_(host) {}
  void WorkBegin(std::int64_t expectedBytes) override { host_.TransferBegin(expectedBytes); }
  void Work(std::int64_t bytesSoFar) override { host_.TransferProgress(bytesSoFar); }

 private:
  WorkerHost& host_;
};

// Attaches a listener for one scope, so the client never keeps a pointer to a
// listener that is gone.
class ScopedProgressListener {
 public:
  ScopedProgressListener(net::HttpClient& http, net::ProgressListener& listener) : http_(http) {
    http_.SetProgressListener(&listener);
  }
  ~ScopedProgressListener() { http_.SetProgressListener(nullptr); }
  ScopedProgressListener(const ScopedProgressListener&) = delete;
  ScopedProgressListener& operator=(const ScopedProgressListener&) = delete;

 private:
  net::HttpClient& http_;
};

}  // namespace vx
