#pragma once
// The worker's host while the run may have no window yet. It keeps every
// fact the worker reports, in order, as copies; once a window attaches, it
// replays them into the window and from then on passes each fact straight
// on, so a window made late shows exactly what one made at the start would.
// A fact the window must show at once (a file to fetch, a message box) asks
// for the window and holds the worker until one has attached. The UI thread
// waits on it for a reason to make the window: such a request, the worker's
// end, or a deadline. The worker's state is never read: only the copies it
// handed over.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "core/checked_file.h"
#include "worker/worker_host.h"

namespace vx {

class WorkerFactRelay final : public WorkerHost {
 public:
  enum class Wake { WindowWanted, WorkerEnded, DeadlinePassed };

  // WorkerHost, on the worker thread.
  void FileChecked(const CheckedFile& file) override;
  void EntryReached(std::size_t index, bool previousFetched) override;
  void ServerUnreachable() override;
  void ConnectionRefusedFor(net::HttpError cause) override;
  void ManifestRefused(ManifestProblem problem) override;
  void TransferBegin(std::int64_t expected) override;
  void TransferProgress(std::int64_t soFar) override;
  // A wait the user must see and may cancel: it brings up the window.
  void ServerBusy(std::chrono::seconds wait) override;

  // The worker's completion step: its body has ended. Any thread, once.
  void WorkerEnded();

  // On the UI thread, before a window has attached: returns as soon as a
  // fact wants the window, the worker has ended, or `deadline` has passed
  // (checked in that order).
  Wake WaitForReason(std::chrono::steady_clock::time_point deadline);

  // On the UI thread: replays every fact kept so far into `window`, then
  // passes the later ones on as they come. `whenEnded` runs once the worker
  // has ended: at once when it already has, else on the thread that ends
  // it. Attach once.
  void Attach(WorkerHost& window, std::function<void()> whenEnded);

  bool Attached() const;

 private:
  struct Fact {
    enum class Kind { Checked, Reached, TransferBegin, TransferProgress } What;
    CheckedFile File;
    std::size_t Index = 0;
    bool PreviousFetched = false;
    std::int64_t Bytes = 0;
  };

  // Keeps `fact` when no window has attached, and returns the window when
  // one has (the fact then goes to it, outside the lock).
  WorkerHost* KeepOrPass(Fact fact, bool wantsWindow);
  // For a fact that must be shown at once: the window, waited for.
  WorkerHost& WindowNow();
  static void Replay(const Fact& fact, WorkerHost& window);

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Fact> kept_;
  WorkerHost* window_ = nullptr;
  std::function<void()> whenEnded_;
  bool windowWanted_ = false;
  bool ended_ = false;
};

}  // namespace vx
