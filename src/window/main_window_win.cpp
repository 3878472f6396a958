#include "window/main_window_win.h"

#include <mutex>
#include <utility>

#include "core/checked_file.h"
#include "core/texts.h"
#include "sys/code_page.h"
#include "sys/error_boundary.h"
#include "sys/run_log.h"
#include "window/form_layout.h"
#include "window/panel_classes_win.h"

namespace vx {
namespace {

constexpr wchar_t kApplicationClassName[] = L"TVxUpdateApplication";

// Messages posted by the worker thread; handed steps have their own.
constexpr UINT kTransferMessage = WM_APP + 2;     // the values wait in PendingTransfer
constexpr UINT kWorkerEndedMessage = WM_APP + 3;  // posted once by the worker's completion

int ScreenDpi() {
  HDC screen = ::GetDC(nullptr);
  const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

// The hidden application window and the form; WindowProc is the form's.
void RegisterFormClasses(WNDPROC formProcedure) {
  static std::once_flag once;
  std::call_once(once, [formProcedure] {
    WNDCLASSEXW application{};
    application.cbSize = sizeof application;
    application.lpfnWndProc = ::DefWindowProcW;
    application.hInstance = ::GetModuleHandleW(nullptr);
    application.lpszClassName = kApplicationClassName;
    ::RegisterClassExW(&application);

    RegisterButtonFaceClass(kMainWindowClassName, formProcedure);
  });
}

const DWORD kFormStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | DS_MODALFRAME;
const DWORD kFormExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT;

}  // namespace

MainWindow::MainWindow(const RunSettings& settings, CancelRequest& cancel, WindowSteps steps)
    : settings_(settings),
      cancel_(cancel),
      steps_(std::move(steps)),
      messages_([this] { return CaptionText(); }),
      handoff_([this](const std::function<void()>& step) { RunHere(step); }) {}

MainWindow::~MainWindow() {
  if (workerRunning_) {
    cancel_.Request();
    WaitForWorker();
  }
  if (window_ && !destroyed_) ::DestroyWindow(window_);
}

template <typename F>
void MainWindow::Guarded(F&& handler) {
  StopErrorsAtBoundary(std::forward<F>(handler),
                       [this](const std::string& error) { messages_.ShowStandardError(error); });
}

bool MainWindow::Create(const std::string& exePath, const std::vector<std::string>& arguments) {
  RegisterFormClasses(WindowProc);
  designators_ = UserTimeDesignators();
  application_.Reset(::CreateWindowExW(0, kApplicationClassName,
                                       WideFromKorean(texts::kApplicationTitle).c_str(), WS_POPUP, 0, 0, 0, 0,
                                       nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr));

  const int dpi = ScreenDpi();
  RECT frame{0, 0, layout::Scale(layout::kClientWidth, dpi), layout::Scale(layout::kClientHeight, dpi)};
  ::AdjustWindowRectEx(&frame, kFormStyle, FALSE, kFormExStyle);
  window_ = ::CreateWindowExW(kFormExStyle, kMainWindowClassName,
                              WideFromKorean(texts::kApplicationTitle).c_str(), kFormStyle, CW_USEDEFAULT,
                              CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                              application_.Get(), nullptr, ::GetModuleHandleW(nullptr), this);
  if (!window_) return false;
  handoff_.Attach(window_);
  messages_.Attach(window_);
  // Frame metrics can differ from what AdjustWindowRectEx predicts (themes,
  // Wine): correct the outer size once so the client area is exact.
  RECT client;
  ::GetClientRect(window_, &client);
  const int wantWidth = layout::Scale(layout::kClientWidth, dpi);
  const int wantHeight = layout::Scale(layout::kClientHeight, dpi);
  if (client.right != wantWidth || client.bottom != wantHeight) {
    ::SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left + wantWidth - client.right,
                   frame.bottom - frame.top + wantHeight - client.bottom,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (!view_.Create(window_, dpi)) return false;

  Guarded([&] { steps_.LoadSettings(exePath, arguments); });
  ::SetWindowTextW(window_, CaptionText().c_str());
  ShowAll();
  return true;
}

std::wstring MainWindow::CaptionText() const {
  // The design-time caption is a fixed Korean text; a name from the settings
  // file is in the ANSI code page.
  if (settings_.Caption == texts::kApplicationTitle.Text()) return WideFromKorean(settings_.Caption);
  return WideFromAnsi(settings_.Caption);
}

void MainWindow::ShowAll() { view_.ShowAll(presenter_.Model(), designators_); }

void MainWindow::Show() {
  if (!window_ || destroyed_) return;
  Guarded([&] { StartRun(); });
  if (destroyed_) return;
  ShowCentred();
}

void MainWindow::ShowEndedRun() {
  if (!window_ || destroyed_) return;
  ::ShowWindow(application_.Get(), SW_HIDE);
  Guarded([&] {
    ApplyPendingTransfer();
    presenter_.RunEnded();
    ShowAll();
  });
  ShowCentred();
}

void MainWindow::ShowCentred() {
  RECT box;
  ::GetWindowRect(window_, &box);
  const int width = box.right - box.left;
  const int height = box.bottom - box.top;
  ::SetWindowPos(window_, nullptr, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ::ShowWindow(window_, SW_SHOW);
  ::SetForegroundWindow(window_);
  ::SetFocus(view_.Controls().CancelButton);
  ::UpdateWindow(window_);
}

void MainWindow::StartRun() {
  // The application window stays hidden for the run; owning the window, it
  // keeps the window off the taskbar.
  ::ShowWindow(application_.Get(), SW_HIDE);
  steps_.CheckDatabaseAlias(messages_);
  workerEnded_ = false;
  steps_.StartWorker(*this, [this] {
    workerEnded_ = true;
    ::PostMessageW(window_, kWorkerEndedMessage, 0, 0);
  });
  workerRunning_ = true;
}

void MainWindow::RequestCancel() {
  Log(LogSeverity::Info, "window", "cancel requested: the current transfer ends, nothing more is installed");
  presenter_.CancelRequested();
  ShowAll();
}

void MainWindow::OnCloseRequest() {
  // Never let the close-time steps or the destruction run beside the worker:
  // the close box asks it to stop, and its end closes the window.
  if (workerRunning_) {
    RequestCancel();
    return;
  }
  CloseAfterRun();
}

void MainWindow::CloseAfterRun() {
  if (closing_ || destroyed_) return;
  closing_ = true;
  const bool canClose =
      StopErrorsAtBoundary([&] { steps_.CloseRun(messages_); },
                           [this](const std::string& error) { messages_.ShowStandardError(error); });
  closing_ = false;
  if (canClose) ::DestroyWindow(window_);
}

void MainWindow::OnWorkerEnded() {
  if (!workerRunning_) return;
  steps_.JoinWorker();
  workerRunning_ = false;
  ApplyPendingTransfer();
  presenter_.RunEnded();
  ShowAll();
  ::UpdateWindow(window_);
  CloseAfterRun();
}

void MainWindow::ApplyPendingTransfer() {
  pending_.ApplyTo(presenter_);
  view_.ShowBars(presenter_.Model());
}

void MainWindow::RunHere(const std::function<void()>& step) {
  // The previous transfer's last position first, so a step that reads the
  // bars (reaching an entry takes its base from them) sees it.
  ApplyPendingTransfer();
  try {
    step();
  } catch (...) {
    ShowAll();
    throw;
  }
  ShowAll();
}

void MainWindow::WaitForWorker() {
  // The worker may be waiting in a hand-off to this thread.
  handoff_.ServeUntil([this] { return workerEnded_.load(); });
  steps_.JoinWorker();
  workerRunning_ = false;
}

void MainWindow::RunOnUiThread(const std::function<void()>& step) { handoff_.Run(step); }

void MainWindow::FileChecked(const CheckedFile& file) {
  // A file that gets no row changes nothing shown, so it is not handed to
  // the window's thread: each hand-off waits for that thread, the first one
  // until the window has been shown, which delays the start of the main
  // program when nothing changed.
  if (!EntryFor(file)) return;
  RunOnUiThread([&] { presenter_.AddCheckedFile(file); });
}

void MainWindow::EntryReached(std::size_t index, bool previousFetched) {
  RunOnUiThread([&] { presenter_.ReachEntry(index, previousFetched); });
}

void MainWindow::ServerUnreachable() { messages_.ShowServerUnreachable(); }

void MainWindow::ConnectionRefusedFor(net::HttpError cause) { messages_.ShowConnectionRefused(cause); }

void MainWindow::ManifestRefused(ManifestProblem problem) { messages_.ShowManifestProblem(problem); }

void MainWindow::ServerBusy(std::chrono::seconds) {
  RunOnUiThread([&] { presenter_.ServerBusy(); });
}

void MainWindow::TransferBegin(std::int64_t expected) {
  if (pending_.Begin(expected)) ::PostMessageW(window_, kTransferMessage, 0, 0);
}

void MainWindow::TransferProgress(std::int64_t soFar) {
  if (pending_.Progress(soFar)) ::PostMessageW(window_, kTransferMessage, 0, 0);
}

bool MainWindow::PreTranslateMessage(MSG& message) {
  if (!window_ || destroyed_) return false;
  return ::IsDialogMessageW(window_, &message) != FALSE;
}

LRESULT CALLBACK MainWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* creating = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    creating->window_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creating));
  }
  auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return ::DefWindowProcW(window, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  if (handoff_.HandleMessage(message, lParam)) return 0;
  switch (message) {
    // Nothing may unwind through the system's message dispatch.
    case kTransferMessage:
      Guarded([&] { ApplyPendingTransfer(); });
      return 0;
    case kWorkerEndedMessage:
      Guarded([&] { OnWorkerEnded(); });
      return 0;
    case DM_GETDEFID:
      return MAKELRESULT(kCancelButtonId, DC_HASDEFID);
    case WM_COMMAND:
      // IDOK comes from Enter, IDCANCEL from Esc and from the button itself.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == kCancelButtonId) {
        Guarded([&] { RequestCancel(); });
        return 0;
      }
      break;
    case WM_CLOSE:
      Guarded([&] { OnCloseRequest(); });
      return 0;
    case WM_NCDESTROY:
      destroyed_ = true;
      ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      break;
  }
  return ::DefWindowProcW(window_, message, wParam, lParam);
}

void RunMessageLoop(MainWindow& window) {
  MSG message;
  while (!window.IsClosed() && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (window.PreTranslateMessage(message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

}  // namespace vx
