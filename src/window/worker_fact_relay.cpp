/*
 * One mutex guards the kept facts, the window pointer and the end flag, and one condition variable
 * carries wake-ups both ways: the worker signals that it wants a window or has ended, and Attach
 * signals that the window is there. Before Attach facts pile up here; afterwards each goes
 * straight to the window on the reporting thread, with the lock released.
 */
#include "window/worker_fact_relay.h"

#include <utility>

namespace vx {

WorkerHost* WorkerFactRelay::KeepOrPass(Fact fact, bool wantsWindow) {
  std::unique_lock<std::mutex> guard(lock_);
  if (window_) return window_;
  // Progress reports only move the bars: the last one stands for those
  // before it, so a long transfer keeps one fact.
  if (fact.What == Fact::Kind::TransferProgress && !kept_.empty() &&
      kept_.back().What == Fact::Kind::TransferProgress) {
    // Only a progress fact at the very end is overwritten: a begin of 1000, then 200 and 700,
    // keeps the begin and 700. The next transfer's begin ends the merging.
    kept_.back().Bytes = fact.Bytes;
  } else {
    kept_.push_back(std::move(fact));
  }
  if (!wantsWindow) return nullptr;
  windowWanted_ = true;
  changed_.notify_all();
  // The fact is in the replay; the worker goes on once it has been shown.
  changed_.wait(guard, [this] { return window_ != nullptr; });
  // Attach has already replayed this fact, so returning the window here would make the caller show
  // it twice.
  return nullptr;
}

// The request itself is not kept; the caller makes it directly once this returns. Order still
// holds, because window_ is set only after the earlier facts were replayed.
WorkerHost& WorkerFactRelay::WindowNow() {
  std::unique_lock<std::mutex> guard(lock_);
  windowWanted_ = true;
  changed_.notify_all();
  changed_.wait(guard, [this] { return window_ != nullptr; });
  return *window_;
}

void WorkerFactRelay::FileChecked(const CheckedFile& file) {
  const std::optional<UpdateEntry> entry = EntryFor(file);
  // Only a file to fetch holds the worker here; other results can wait in the kept list.
  const bool toFetch = entry && entry->State == EntryState::Pending;
  Fact fact{};
  fact.What = Fact::Kind::Checked;
  fact.File = file;
  if (WorkerHost* window = KeepOrPass(std::move(fact), toFetch)) window->FileChecked(file);
}

void WorkerFactRelay::EntryReached(std::size_t index, bool previousFetched) {
  Fact fact{};
  fact.What = Fact::Kind::Reached;
  fact.Index = index;
  fact.PreviousFetched = previousFetched;
  if (WorkerHost* window = KeepOrPass(std::move(fact), false)) window->EntryReached(index, previousFetched);
}

void WorkerFactRelay::TransferBegin(std::int64_t expected) {
  Fact fact{};
  fact.What = Fact::Kind::TransferBegin;
  fact.Bytes = expected;
  if (WorkerHost* window = KeepOrPass(std::move(fact), false)) window->TransferBegin(expected);
}

void WorkerFactRelay::TransferProgress(std::int64_t soFar) {
  Fact fact{};
  fact.What = Fact::Kind::TransferProgress;
  fact.Bytes = soFar;
  if (WorkerHost* window = KeepOrPass(std::move(fact), false)) window->TransferProgress(soFar);
}

void WorkerFactRelay::ServerUnreachable() { WindowNow().ServerUnreachable(); }

void WorkerFactRelay::ConnectionRefusedFor(net::HttpError cause) { WindowNow().ConnectionRefusedFor(cause); }

void WorkerFactRelay::ManifestRefused(ManifestProblem problem) { WindowNow().ManifestRefused(problem); }

void WorkerFactRelay::ServerBusy(std::chrono::seconds wait) { WindowNow().ServerBusy(wait); }

void WorkerFactRelay::WorkerEnded() {
  std::function<void()> tell;
  {
    std::lock_guard<std::mutex> guard(lock_);
    ended_ = true;
    changed_.notify_all();
    // Setting the flag and taking the callback under one lock makes it run once: Attach either
    // stored it earlier or will see ended_ and call it itself. It is called after unlocking, so it
    // may use the relay.
    tell = std::move(whenEnded_);
  }
  if (tell) tell();
}

WorkerFactRelay::Wake WorkerFactRelay::WaitForReason(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> guard(lock_);
  // The flags are tested before sleeping, so a signal sent before this call is not lost.
  changed_.wait_until(guard, deadline, [this] { return windowWanted_ || ended_; });
  if (windowWanted_) return Wake::WindowWanted;
  if (ended_) return Wake::WorkerEnded;
  return Wake::DeadlinePassed;
}

void WorkerFactRelay::Attach(WorkerHost& window, std::function<void()> whenEnded) {
  bool endedAlready = false;
  {
    // The worker cannot add a fact while the kept ones are replayed: the
    // window sees every fact once, in the order the worker reported them.
    std::lock_guard<std::mutex> guard(lock_);
    // The mutex is not recursive, so the window's handlers must not call back into this relay
    // during the replay.
    for (const Fact& fact : kept_) Replay(fact, window);
    kept_.clear();
    kept_.shrink_to_fit();
    window_ = &window;
    endedAlready = ended_;
    if (!endedAlready) whenEnded_ = std::move(whenEnded);
    changed_.notify_all();
  }
  if (endedAlready && whenEnded) whenEnded();
}

bool WorkerFactRelay::Attached() const {
  std::lock_guard<std::mutex> guard(lock_);
  return window_ != nullptr;
}

void WorkerFactRelay::Replay(const Fact& fact, WorkerHost& window) {
  switch (fact.What) {
    case Fact::Kind::Checked:
      window.FileChecked(fact.File);
      break;
    case Fact::Kind::Reached:
      window.EntryReached(fact.Index, fact.PreviousFetched);
      break;
    case Fact::Kind::TransferBegin:
      window.TransferBegin(fact.Bytes);
      break;
    case Fact::Kind::TransferProgress:
      window.TransferProgress(fact.Bytes);
      break;
  }
}

}  // namespace vx
