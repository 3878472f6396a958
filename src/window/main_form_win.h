#pragma once
// TVxUpdateMainForm: the updater's only window. It owns the run state, the
// window model and the HTTP client, drives the run from its handlers (being
// shown starts the worker, the worker's end closes it, closing runs the
// close-time steps), and is the worker's host: steps handed over by the
// worker run here, on the UI thread.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/run_state.h"
#include "app/user_messages.h"
#include "net/http_client.h"
#include "sys/locale_format.h"
#include "sys/scoped_handles.h"
#include "window/gdi_handles_win.h"
#include "window/main_form_view_win.h"
#include "window/pending_transfer.h"
#include "window/window_model.h"
#include "window/worker_launch.h"
#include "worker/worker_host.h"

namespace vx {

inline constexpr wchar_t kMainFormClassName[] = L"TVxUpdateMainForm";

// The steps the window runs that belong to other parts of the program. The
// defaults are the real ones; tests replace them to watch the window alone.
struct FormSteps {
  std::function<void(RunState&, const std::string& exePath, const std::vector<std::string>& arguments)>
      Create;
  std::function<void(const RunState&, UserMessages&)> CheckTnsNames;
  std::function<void(RunState&, UserMessages&)> CloseQuery;
  WorkerLauncher StartWorker;
};
FormSteps DefaultFormSteps();

class TVxUpdateMainForm final : public WorkerHost, public UserMessages {
 public:
  explicit TVxUpdateMainForm(FormSteps steps = DefaultFormSteps());
  // A window still open is closed without the close-time steps; a worker
  // still running is cancelled and waited for first.
  ~TVxUpdateMainForm() override;
  TVxUpdateMainForm(const TVxUpdateMainForm&) = delete;
  TVxUpdateMainForm& operator=(const TVxUpdateMainForm&) = delete;

  // Creates the window, hidden, and runs FormCreate. False when the window
  // could not be made.
  bool Create(const std::string& exePath, const std::vector<std::string>& arguments);
  // Runs FormShow, then shows the window centred.
  void Show();

  // Lets the window handle its dialog keys (Esc and Enter press the cancel
  // button); true when the message was consumed.
  bool PreTranslateMessage(MSG& message);

  HWND Handle() const { return window_; }
  bool IsClosed() const { return destroyed_; }
  bool WorkerRunning() const { return worker_ != nullptr; }
  const FormView& View() const { return view_; }
  RunState& State() { return state_; }
  WindowModel& Model() { return model_; }

  // WorkerHost, called on the worker thread.
  void RunOnUiThread(const std::function<void()>& step) override;
  void ShowConnectionFailure() override;
  void TransferBegin(std::int64_t expected) override;
  void TransferProgress(std::int64_t soFar) override;

  // UserMessages, on the UI thread.
  void ShowRunMessage(const std::wstring& text) override;
  void ShowStandardError(const std::string& errorText) override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

  void FormShow();
  void FormDestroy();
  void OnCancelButton();
  void OnCloseRequest();
  void OnWorkerEnded();
  void OnHandedStep(LPARAM call);
  void ApplyPendingTransfer();
  void CloseAfterRun();
  std::wstring CaptionText() const;
  void WaitForWorker();

  // Runs a handler, showing any error that escapes it in the standard box.
  template <typename F>
  void Guarded(F&& handler);

  FormSteps steps_;
  RunState state_;
  WindowModel model_;
  net::HttpClient http_;
  FormView view_;
  PendingTransfer pending_;
  TimeDesignators designators_;

  ScopedWindow application_;  // hidden owner: keeps the run off the taskbar
  HWND window_ = nullptr;
  DWORD uiThread_ = 0;
  bool destroyed_ = false;
  bool closing_ = false;

  std::unique_ptr<RunningWorker> worker_;
  std::atomic<bool> workerEnded_{false};
};

// Pumps messages until the form is closed (or WM_QUIT arrives).
void RunMessageLoop(TVxUpdateMainForm& form);

}  // namespace vx
