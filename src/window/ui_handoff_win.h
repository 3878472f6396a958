#pragma once
// The synchronous hand-off of a step from the worker thread to the window's
// thread: the worker sends the step to the window and waits until it has
// run there, as only the UI thread touches the window and the run's entries.
// An error the step throws is carried back and rethrown on the worker.
#include <functional>

#include "sys/scoped_handles_win.h"

namespace vx {

class UiThreadHandoff {
 public:
  // The message the window procedure passes to HandleMessage.
  static constexpr UINT kMessage = WM_APP + 1;

  // `runHere` runs a step on the UI thread with whatever the window does
  // around it (bringing the bars up to date first, showing the result after).
  explicit UiThreadHandoff(std::function<void(const std::function<void()>&)> runHere)
      : runHere_(std::move(runHere)) {}

  // Called on the UI thread once the window exists.
  void Attach(HWND window);

  // From any thread: runs `step` on the UI thread and returns when it has run.
  void Run(const std::function<void()>& step);

  // The window procedure's part: true when `message` was a handed step.
  bool HandleMessage(UINT message, LPARAM lParam);

  // The UI thread's wait for the worker's end: serves handed steps (the
  // worker may be waiting in one) until `ended` says it is over.
  void ServeUntil(const std::function<bool()>& ended);

 private:
  std::function<void(const std::function<void()>&)> runHere_;
  HWND window_ = nullptr;
  DWORD uiThread_ = 0;
};

}  // namespace vx
