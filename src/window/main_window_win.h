#pragma once
// MainWindow: the updater's only window. It owns the run state, the
// presenter with its model, and the HTTP client; being shown starts the
// worker, the worker's end closes it, and closing runs the close-time steps.
// It is the worker's host: the facts the worker reports are taken on the UI
// thread through the hand-off and shown through the presenter.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/run_state.h"
#include "core/user_messages.h"
#include "net/http_client.h"
#include "sys/locale_format.h"
#include "sys/scoped_handles_win.h"
#include "window/gdi_handles_win.h"
#include "window/main_window_view_win.h"
#include "window/pending_transfer.h"
#include "window/run_presenter.h"
#include "window/ui_handoff_win.h"
#include "window/window_messages_win.h"
#include "window/worker_launch.h"
#include "worker/worker_host.h"

namespace vx {

// A second instance looks for the running one's window by this class name.
inline constexpr wchar_t kMainWindowClassName[] = L"TVxUpdateMainForm";

// The steps the window runs that belong to other parts of the program. The
// program's wiring gives the real ones; tests replace them to watch the
// window alone.
struct WindowSteps {
  std::function<void(RunState&, const std::string& exePath, const std::vector<std::string>& arguments)>
      LoadSettings;
  std::function<void(const RunState&, UserMessages&)> CheckDatabaseAlias;
  std::function<void(RunState&, UserMessages&)> RunCloseTimeSteps;
  WorkerLauncher StartWorker;
};

class MainWindow final : public WorkerHost {
 public:
  explicit MainWindow(WindowSteps steps);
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

  // Lets the window handle its dialog keys (Esc and Enter press the cancel
  // button); true when the message was consumed.
  bool PreTranslateMessage(MSG& message);

  HWND Handle() const { return window_; }
  bool IsClosed() const { return destroyed_; }
  bool WorkerRunning() const { return worker_ != nullptr; }
  const MainWindowView& View() const { return view_; }
  RunState& State() { return state_; }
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

  // Runs `step` on the UI thread, the bars brought up to date first and the
  // window showing the result after; returns when it has run.
  void RunOnUiThread(const std::function<void()>& step);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

  void StartRun();
  void ReleaseSettings();
  void RequestCancel();
  void OnCloseRequest();
  void OnWorkerEnded();
  void RunHere(const std::function<void()>& step);
  void ApplyPendingTransfer();
  void CloseAfterRun();
  std::wstring CaptionText() const;
  void WaitForWorker();
  void ShowAll();

  // Runs a handler, showing any error that escapes it in the standard box.
  template <typename F>
  void Guarded(F&& handler);

  WindowSteps steps_;
  RunState state_;
  RunPresenter presenter_{state_};
  net::HttpClient http_;
  MainWindowView view_;
  PendingTransfer pending_;
  TimeDesignators designators_;
  WindowMessages messages_;
  UiThreadHandoff handoff_;

  ScopedWindow application_;  // hidden owner: keeps the run off the taskbar
  HWND window_ = nullptr;
  bool destroyed_ = false;
  bool closing_ = false;

  std::unique_ptr<RunningWorker> worker_;
  std::atomic<bool> workerEnded_{false};
};

// Pumps messages until the window is closed (or WM_QUIT arrives).
void RunMessageLoop(MainWindow& window);

}  // namespace vx
