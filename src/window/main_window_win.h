#pragma once
// MainWindow: the updater's only window. It owns the presenter with its
// model; the run's settings, results, HTTP client and worker belong to the
// program's composition root, which lends it the settings to read, the cancel
// request and its steps. Being shown starts the worker, the worker's end
// closes it, and closing runs the close-time steps. It is the worker's host:
// the facts the worker reports are copied to the UI thread through the
// hand-off and shown through the presenter; nothing goes back but the cancel
// request.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "core/cancel_request.h"
#include "core/run_settings.h"
#include "core/user_messages.h"
#include "sys/locale_format.h"
#include "sys/scoped_handles_win.h"
#include "window/gdi_handles_win.h"
#include "window/main_window_view_win.h"
#include "window/pending_transfer.h"
#include "window/run_message_boxes_win.h"
#include "window/run_presenter.h"
#include "window/ui_handoff_win.h"
#include "worker/worker_host.h"

namespace vx {

// A second instance looks for the running one's window by this class name.
inline constexpr wchar_t kMainWindowClassName[] = L"TVxUpdateMainForm";

// The steps the window runs that belong to other parts of the program. The
// program's wiring gives the real ones, over the run it owns; tests replace
// them to watch the window alone.
struct WindowSteps {
  // Prepares the run and fills its settings; the window reads the caption after.
  std::function<void(const std::string& exePath, const std::vector<std::string>& arguments)> LoadSettings;
  std::function<void(UserMessages&)> CheckDatabaseAlias;
  // Starts the run's worker with `host` as its host. `whenDone` runs on the
  // worker's thread once its body has ended, whatever the outcome; it is
  // attached before the thread runs.
  std::function<void(WorkerHost& host, std::function<void()> whenDone)> StartWorker;
  // Waits until the started worker's thread has ended.
  std::function<void()> JoinWorker;
  // The steps that end the run once the worker has ended, as the window closes.
  std::function<void(UserMessages&)> CloseRun;
};

class MainWindow final : public WorkerHost {
 public:
  // `settings` and `cancel` outlive the window; the settings are filled by
  // the LoadSettings step and only read here.
  MainWindow(const RunSettings& settings, CancelRequest& cancel, WindowSteps steps);
  // A window still open is closed without the close-time steps; a worker
  // still running is cancelled and waited for first.
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the window, hidden, and loads the run settings. False when the
  // window could not be made.
  bool Create(const std::string& exePath, const std::vector<std::string>& arguments);
  // Prepares the run and starts the worker, then shows the window centred.
  void Show();
  // Shows the window centred as it is when its run has ended, for a window
  // made only after the worker ended (a box of the close-time steps needs
  // an owner); the facts were handed to it beforehand. Starts nothing.
  void ShowEndedRun();

  // Lets the window handle its dialog keys (Esc and Enter press the cancel
  // button); true when the message was consumed.
  bool PreTranslateMessage(MSG& message);

  HWND Handle() const { return window_; }
  bool IsClosed() const { return destroyed_; }
  bool WorkerRunning() const { return workerRunning_; }
  const MainWindowView& View() const { return view_; }
  const WindowModel& Model() const { return presenter_.Model(); }
  UserMessages& Messages() { return messages_; }

  // WorkerHost, called on the worker thread.
  void FileChecked(const CheckedFile& file) override;
  void EntryReached(std::size_t index, bool previousFetched) override;
  void ServerUnreachable() override;
  void ConnectionRefusedFor(net::HttpError cause) override;
  void ManifestRefused(ManifestProblem problem) override;
  void TransferBegin(std::int64_t expected) override;
  void TransferProgress(std::int64_t soFar) override;
  void ServerBusy(std::chrono::seconds wait) override;

  // Runs `step` on the UI thread, the bars brought up to date first and the
  // window showing the result after; returns when it has run.
  void RunOnUiThread(const std::function<void()>& step);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

  void StartRun();
  void RequestCancel();
  void OnCloseRequest();
  void OnWorkerEnded();
  void RunHere(const std::function<void()>& step);
  void ApplyPendingTransfer();
  void CloseAfterRun();
  std::wstring CaptionText() const;
  void WaitForWorker();
  void ShowAll();
  void ShowCentred();

  // Runs a handler, showing any error that escapes it in the standard box.
  template <typename F>
  void Guarded(F&& handler);

  const RunSettings& settings_;
  CancelRequest& cancel_;
  WindowSteps steps_;
  RunPresenter presenter_{cancel_};
  MainWindowView view_;
  PendingTransfer pending_;
  TimeDesignators designators_;
  RunMessageBoxes messages_;
  UiThreadHandoff handoff_;

  ScopedWindow application_;  // hidden owner: keeps the run off the taskbar
  HWND window_ = nullptr;
  bool destroyed_ = false;
  bool closing_ = false;

  bool workerRunning_ = false;
  std::atomic<bool> workerEnded_{false};
};

// Pumps messages until the window is closed (or WM_QUIT arrives).
void RunMessageLoop(MainWindow& window);

}  // namespace vx
