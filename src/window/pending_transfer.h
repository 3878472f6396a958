#pragma once
// Transfer progress on its way from the worker thread to the UI thread.
// The HTTP client reports every received piece; the UI thread only needs the
// latest state, so reports are folded together while one notification is on
// its way, and a fast transfer cannot flood the UI thread.
#include <cstdint>
#include <mutex>
#include <optional>

#include "window/run_presenter.h"

namespace vx {

class PendingTransfer {
 public:
  // Worker thread. Each returns true when the UI thread must be notified:
  // nothing was pending, so no notification is on its way yet.
  bool Begin(std::int64_t expected);
  bool Progress(std::int64_t soFar);

  // UI thread: hands whatever is pending to the presenter, in the order the
  // reports came, and clears it.
  void ApplyTo(RunPresenter& presenter);

 private:
  bool MarkPending();

  std::mutex mutex_;
  bool notified_ = false;
  // The last position of a transfer that a newer Begin replaced: it still
  // moves the overall bar when the newer transfer reports no progress.
  std::optional<std::int64_t> progressBeforeBegin_;
  std::optional<std::int64_t> begin_;
  std::optional<std::int64_t> progress_;
};

}  // namespace vx
