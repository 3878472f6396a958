#pragma once
// The request to stop a run: the only value of a run both threads write. The
// window sets it when the user cancels; the settings set it when there is
// nothing to run; the worker sets it when the server cannot be found, and
// reads it at each of its check points; requests under way watch it through
// their limits (net/request_limits.h). Once set it stays set.
#include <atomic>

namespace vx {

class CancelRequest {
 public:
  void Request() { requested_ = true; }
  bool Requested() const { return requested_.load(); }
  // For the HTTP client, which knows nothing of this class.
  const std::atomic<bool>* Flag() const { return &requested_; }

 private:
  std::atomic<bool> requested_{false};
};

}  // namespace vx
