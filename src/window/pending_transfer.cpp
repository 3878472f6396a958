/*
 * Folds the worker's transfer reports into three optional values under a mutex; the UI thread
 * takes them together and replays them to the presenter.
 */
#include "window/pending_transfer.h"

#include <utility>


namespace vx {

bool PendingTransfer::Begin(std::int64_t expected) {
  std::lock_guard lock(mutex_);
  // Progress 500, Begin 800, Progress 20 replay in that order; a second Begin without progress
  // keeps the 500.
  if (progress_) progressBeforeBegin_ = progress_;
  progress_.reset();
  begin_ = expected;
  return MarkPending();
}

bool PendingTransfer::Progress(std::int64_t soFar) {
  std::lock_guard lock(mutex_);
  progress_ = soFar;
  return MarkPending();
}

bool PendingTransfer::MarkPending() {
  if (notified_) return false;
  notified_ = true;
  return true;
}

void PendingTransfer::ApplyTo(RunPresenter& presenter) {
  std::optional<std::int64_t> before, begin, progress;
  {
    std::lock_guard lock(mutex_);
    before = std::exchange(progressBeforeBegin_, std::nullopt);
    begin = std::exchange(begin_, std::nullopt);
    progress = std::exchange(progress_, std::nullopt);
    notified_ = false;
  }
  // Replayed after the lock is released, so the worker can keep reporting meanwhile.
  if (before) presenter.TransferProgresses(*before);
  if (begin) presenter.TransferBegins(*begin);
  if (progress) presenter.TransferProgresses(*progress);
}

}  // namespace vx
