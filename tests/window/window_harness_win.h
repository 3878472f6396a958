#pragma once
// Helpers of the window tests: a message pump with a time limit, workers run
// by a script in place of the real one, recorders for the steps of other
// parts, a watcher that answers message boxes, and a temporary installation
// folder with a settings file.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/run_wiring_win.h"
#include "core/cancel_request.h"
#include "support/install_folder_win.h"
#include "window/main_window_win.h"

namespace vx::test {

// Pumps this thread's messages through the form's dialog-key handling until
// `done` holds or `limit` passes; returns `done()`.
bool PumpUntil(MainWindow& form, const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(20));

// A worker that runs `script` on its own thread and then its completion
// step. The test owns it, as the program's composition root owns the real one.
using WorkerScript = std::function<void(WorkerHost&)>;
class ScriptedWorker {
 public:
  explicit ScriptedWorker(WorkerScript script) : script_(std::move(script)) {}
  ~ScriptedWorker() { Join(); }
  ScriptedWorker(const ScriptedWorker&) = delete;
  ScriptedWorker& operator=(const ScriptedWorker&) = delete;

  void Start(WorkerHost& host, std::function<void()> whenDone);
  void Join();

 private:
  WorkerScript script_;
  std::thread thread_;
};

// Counts the close-time steps and notes whether a worker was still running.
struct StepRecorder {
  std::atomic<int> TnsChecks{0};
  std::atomic<int> CloseQueries{0};
  std::atomic<int> WorkerStarts{0};
  bool CloseQueryOverlappedWorker = false;
  // Runs inside the close-time step, while the window still shows the end.
  std::function<void()> AtCloseQuery;
};

// Waits, bounded, until `flag` is set; false when the time ran out.
bool WaitFor(const std::atomic<bool>& flag, std::chrono::milliseconds limit = std::chrono::seconds(20));
// Waits, bounded, until the cancel is requested; false when the time ran out.
bool WaitFor(const CancelRequest& cancel, std::chrono::milliseconds limit = std::chrono::seconds(20));

// Form steps with the real settings loading of `run` and recorders for the
// rest; `worker` runs in place of the real one.
WindowSteps RecordingSteps(StepRecorder& recorder, MainWindow** form, ProgramRun& run,
                           ScriptedWorker& worker);

// Answers every message box of this process with OK, from its own thread,
// and records caption and text.
class MessageBoxWatcher {
 public:
  struct Box {
    std::wstring Caption;
    std::wstring Text;
    bool Owned = false;  // has an owner window
  };
  MessageBoxWatcher();
  ~MessageBoxWatcher();
  std::vector<Box> Boxes() const;

 private:
  void Loop();
  mutable std::mutex mutex_;
  std::vector<Box> boxes_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The texts of one list row, column by column.
std::vector<std::wstring> RowTexts(HWND list, int row);
int RowIcon(HWND list, int row);
int SelectedRow(HWND list);
std::wstring WindowText(HWND window);
// A child's box relative to its parent's top-left corner.
RECT RectInParent(HWND child);

}  // namespace vx::test
