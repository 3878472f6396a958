#pragma once
// What the worker needs from the window: the synchronous hand-off of a step to
// the UI thread, the connection-failure box, and transfer progress. The
// window implements it for real; tests run the steps inline.
#include <cstdint>
#include <functional>

namespace vx {

class WorkerHost {
 public:
  virtual ~WorkerHost() = default;

  // Runs `step` on the UI thread and returns once it has run.
  virtual void RunOnUiThread(const std::function<void()>& step) = 0;

  // Shown by the worker thread itself, owned by the application window;
  // returns when the user has dismissed it.
  virtual void ShowConnectionFailure() = 0;

  // A reply body transfer starts (expected bytes, 0 when unknown) and
  // progresses (bytes so far). Called on the worker thread, per piece; the
  // window applies them to the bars on the UI thread.
  virtual void TransferBegin(std::int64_t expected) = 0;
  virtual void TransferProgress(std::int64_t soFar) = 0;
};

}  // namespace vx
