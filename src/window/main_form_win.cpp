/*
 * Runs the update window from creation through the worker's run to its closing. Create builds the
 * window and its view, Show starts the worker, and the worker's end message leads through the
 * close-time steps to DestroyWindow. Steps from the worker are sent to the UI thread and hold the
 * worker until they are done, while transfer figures are stored in pending_ and announced by a
 * posted message that holds nobody up. The model is brought up to date from pending_ before a step
 * reads it. The worker must be joined before the window goes.
 */
#include "window/main_form_win.h"

#include <exception>
#include <mutex>
#include <utility>

#include "app/form_create.h"
#include "app/texts.h"
#include "finish/close_steps.h"
#include "finish/tns_names.h"
#include "sys/code_page.h"
#include "sys/message_box.h"
#include "window/form_layout.h"
#include "window/panel_classes_win.h"
#include "window/run_flow.h"

namespace vx {
namespace {

constexpr wchar_t kApplicationClassName[] = L"TVxUpdateApplication";

// Messages of the hand-off between the worker thread and the UI thread.
constexpr UINT kRunStepMessage = WM_APP + 1;      // lParam: HandedStep*, sent
constexpr UINT kTransferMessage = WM_APP + 2;     // posted; the values wait in PendingTransfer
constexpr UINT kWorkerEndedMessage = WM_APP + 3;  // posted once by the worker's completion

// Lives on the sending thread's stack. That is sound because SendMessageW returns only after the
// UI thread has handled the message, so the message must not be posted instead.
struct HandedStep {
  const std::function<void()>* Step;
  // Filled on the UI thread when the step throws, rethrown on the sender's thread.
  std::exception_ptr Error;
};

// Falls back to 96, where layout::Scale changes nothing: (500 * 96 + 48) / 96 is 500.
int ScreenDpi() {
  HDC screen = ::GetDC(nullptr);
  const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

// The hidden application window and the form; WindowProc is the form's.
void RegisterFormClasses(WNDPROC formProcedure) {
  // Class names are registered once per process, so a second form reuses the classes instead of
  // registering them again.
  static std::once_flag once;
  std::call_once(once, [formProcedure] {
    WNDCLASSEXW application{};
    application.cbSize = sizeof application;
    application.lpfnWndProc = ::DefWindowProcW;
    application.hInstance = ::GetModuleHandleW(nullptr);
    application.lpszClassName = kApplicationClassName;
    ::RegisterClassExW(&application);

    RegisterButtonFaceClass(kMainFormClassName, formProcedure);
  });
}

// Rethrows the stored exception to learn its type, so error must not be null. Anything not derived
// from std::exception gets the fixed text.
std::string ErrorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "Unknown error";
}

// Create passes both style values to AdjustWindowRectEx and to CreateWindowExW; the two calls must
// agree or the computed frame size is wrong. WS_VISIBLE is left out, so the window starts hidden.
const DWORD kFormStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | DS_MODALFRAME;
const DWORD kFormExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT;

}  // namespace

// Create runs inside the form's Create, CheckTnsNames and then StartWorker when the form is shown,
// and CloseQuery just before the window is destroyed.
FormSteps DefaultFormSteps() {
  FormSteps steps;
  steps.Create = [](RunState& state, const std::string& exePath, const std::vector<std::string>& arguments) {
    FormCreate(state, exePath, arguments);
  };
  steps.CheckTnsNames = [](const RunState& state, UserMessages& messages) { CheckTnsNames(state, messages); };
  steps.CloseQuery = [](RunState& state, UserMessages& messages) { FormCloseQuery(state, messages); };
  steps.StartWorker = StartUpdateThread;
  return steps;
}

TVxUpdateMainForm::TVxUpdateMainForm(FormSteps steps) : steps_(std::move(steps)) {}

// The worker goes first because it uses this object's members and may be blocked in a SendMessageW
// to the window.
TVxUpdateMainForm::~TVxUpdateMainForm() {
  if (worker_) {
    state_.Aborted = true;
    WaitForWorker();
  }
  if (window_ && !destroyed_) ::DestroyWindow(window_);
}

// The error stops here and the caller carries on: after a failed step, Create still fills the view
// and Show still displays the window.
template <typename F>
void TVxUpdateMainForm::Guarded(F&& handler) {
  try {
    handler();
  } catch (...) {
    ShowStandardError(ErrorText(std::current_exception()));
  }
}

bool TVxUpdateMainForm::Create(const std::string& exePath, const std::vector<std::string>& arguments) {
  RegisterFormClasses(WindowProc);
  // RunOnUiThread compares against this id, so Create must be called on the thread that will pump
  // the messages.
  uiThread_ = ::GetCurrentThreadId();
  designators_ = UserTimeDesignators();
  application_.Reset(::CreateWindowExW(0, kApplicationClassName,
                                       WideFromKorean(texts::kApplicationTitle).c_str(), WS_POPUP, 0, 0, 0, 0,
                                       nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr));

  const int dpi = ScreenDpi();
  // Starts as the wanted client area and grows outwards by the frame, so left and top can turn
  // negative and the outer size is right minus left.
  RECT frame{0, 0, layout::Scale(layout::kClientWidth, dpi), layout::Scale(layout::kClientHeight, dpi)};
  ::AdjustWindowRectEx(&frame, kFormStyle, FALSE, kFormExStyle);
  // The last argument carries this object to WM_NCCREATE in WindowProc, which sets window_ before
  // this call returns.
  window_ = ::CreateWindowExW(kFormExStyle, kMainFormClassName,
                              WideFromKorean(texts::kApplicationTitle).c_str(), kFormStyle, CW_USEDEFAULT,
                              CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                              application_.Get(), nullptr, ::GetModuleHandleW(nullptr), this);
  if (!window_) return false;
  // Frame metrics can differ from what AdjustWindowRectEx predicts (themes,
  // Wine): correct the outer size once so the client area is exact.
  RECT client;
  ::GetClientRect(window_, &client);
  const int wantWidth = layout::Scale(layout::kClientWidth, dpi);
  const int wantHeight = layout::Scale(layout::kClientHeight, dpi);
  // A client area 498 wide where 500 is wanted makes the outer width grow by 2.
  if (client.right != wantWidth || client.bottom != wantHeight) {
    ::SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left + wantWidth - client.right,
                   frame.bottom - frame.top + wantHeight - client.bottom,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (!view_.Create(window_, dpi)) return false;

  Guarded([&] {
    // Set before the step so that a caption exists even if the step throws. The step may replace
    // it, hence the window text is set afterwards.
    state_.Caption = texts::kApplicationTitle;
    steps_.Create(state_, exePath, arguments);
  });
  ::SetWindowTextW(window_, CaptionText().c_str());
  view_.ShowAll(state_, model_, designators_);
  return true;
}

std::wstring TVxUpdateMainForm::CaptionText() const {
  // The design-time caption is a fixed Korean text; a name from the settings
  // file is in the ANSI code page.
  if (state_.Caption == texts::kApplicationTitle) return WideFromKorean(state_.Caption);
  return WideFromAnsi(state_.Caption);
}

void TVxUpdateMainForm::Show() {
  if (!window_ || destroyed_) return;
  Guarded([&] { FormShow(); });
  // A message box opened in FormShow pumps messages, so the window may be gone by now.
  if (destroyed_) return;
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

void TVxUpdateMainForm::FormShow() {
  // The application window stays hidden for the run; owning the form, it
  // keeps the form off the taskbar.
  ::ShowWindow(application_.Get(), SW_HIDE);
  // Runs before the worker exists, so it has the state to itself; if it throws, no worker is
  // started.
  steps_.CheckTnsNames(state_, *this);
  // Cleared before the start, because a quick worker may set it at once. Clearing it later could
  // leave WaitForWorker looping for ever.
  workerEnded_ = false;
  worker_ = steps_.StartWorker(state_, model_, *this, http_, [this] {
    // The message is posted, not sent, so the worker never waits here for a UI thread that may be
    // joining it.
    workerEnded_ = true;
    ::PostMessageW(window_, kWorkerEndedMessage, 0, 0);
  });
}

void TVxUpdateMainForm::FormDestroy() {
  // clear alone keeps the vector's memory; shrink_to_fit asks for it to be given back.
  state_.FileNames.clear();
  state_.FileNames.shrink_to_fit();
}

void TVxUpdateMainForm::OnCancelButton() {
  CancelButtonClick(state_, model_);
  view_.ShowAll(state_, model_, designators_);
}

void TVxUpdateMainForm::OnCloseRequest() {
  // Never let the close-time steps or the destruction run beside the worker:
  // the close box asks it to stop, and its end closes the window.
  if (worker_) {
    OnCancelButton();
    return;
  }
  CloseAfterRun();
}

void TVxUpdateMainForm::CloseAfterRun() {
  // The close-time steps can show boxes that pump messages, so another close request may arrive
  // while they run; closing_ turns it away.
  if (closing_ || destroyed_) return;
  closing_ = true;
  bool canClose = true;
  try {
    steps_.CloseQuery(state_, *this);
  } catch (...) {
    // A failed step keeps the window open. closing_ is reset below, so a later close request can
    // try again.
    canClose = false;
    ShowStandardError(ErrorText(std::current_exception()));
  }
  closing_ = false;
  if (canClose) ::DestroyWindow(window_);
}

void TVxUpdateMainForm::OnWorkerEnded() {
  // WaitForWorker may already have joined the worker and cleared the pointer.
  if (!worker_) return;
  worker_->Join();
  worker_.reset();
  // Takes over the last figures before WorkerDone changes the model, so they cannot overwrite its
  // result afterwards.
  ApplyPendingTransfer();
  WorkerDone(model_);
  view_.ShowAll(state_, model_, designators_);
  ::UpdateWindow(window_);
  CloseAfterRun();
}

void TVxUpdateMainForm::ApplyPendingTransfer() {
  pending_.ApplyTo(model_);
  view_.ShowBars(model_);
}

// The sender is blocked while this runs, so the step can work on the shared state and model. The
// view is refreshed even when the step throws.
void TVxUpdateMainForm::OnHandedStep(LPARAM call) {
  auto* handed = reinterpret_cast<HandedStep*>(call);
  // The previous transfer's last position first, so a step that reads the
  // bars (ShowCurrentFile takes BaseProgress from them) sees it.
  ApplyPendingTransfer();
  try {
    (*handed->Step)();
  } catch (...) {
    handed->Error = std::current_exception();
  }
  view_.ShowAll(state_, model_, designators_);
}

void TVxUpdateMainForm::WaitForWorker() {
  // The worker may be waiting in a hand-off to this thread: keep serving
  // sent messages until it has ended.
  while (!workerEnded_) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_SENDMESSAGE);
    // PeekMessageW delivers waiting sent messages even though it removes nothing; posted ones stay
    // queued. The 50 ms limit above makes sure the flag is looked at again without any message.
    MSG message;
    ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
  }
  worker_->Join();
  worker_.reset();
}

// Returns only when the step has run, so the step may refer to the caller's local variables.
void TVxUpdateMainForm::RunOnUiThread(const std::function<void()>& step) {
  // On the UI thread the step is called directly and an exception goes straight to the caller,
  // skipping the refresh.
  if (::GetCurrentThreadId() == uiThread_) {
    ApplyPendingTransfer();
    step();
    view_.ShowAll(state_, model_, designators_);
    return;
  }
  HandedStep handed{&step, nullptr};
  ::SendMessageW(window_, kRunStepMessage, 0, reinterpret_cast<LPARAM>(&handed));
  if (handed.Error) std::rethrow_exception(handed.Error);
}

void TVxUpdateMainForm::ShowConnectionFailure() {
  ShowErrorBox(
      window_,
      WideFromKorean(texts::kConnectFailedLine1) + L"\r" + WideFromKorean(texts::kConnectFailedLine2),
      CaptionText());
}

void TVxUpdateMainForm::TransferBegin(std::int64_t expected) {
  // Posting lets the transfer go on without waiting for the bars to be drawn.
  if (pending_.Begin(expected)) ::PostMessageW(window_, kTransferMessage, 0, 0);
}

void TVxUpdateMainForm::TransferProgress(std::int64_t soFar) {
  if (pending_.Progress(soFar)) ::PostMessageW(window_, kTransferMessage, 0, 0);
}

void TVxUpdateMainForm::ShowRunMessage(const std::wstring& text) {
  ShowErrorBox(window_, text, CaptionText());
}

void TVxUpdateMainForm::ShowStandardError(const std::string& errorText) {
  ShowErrorBox(window_, WideFromAnsi(StandardErrorText(errorText)), WideFromKorean(texts::kApplicationTitle));
}

bool TVxUpdateMainForm::PreTranslateMessage(MSG& message) {
  if (!window_ || destroyed_) return false;
  // Gives this plain window dialog keys such as Tab. A message it consumes must not be dispatched
  // again.
  return ::IsDialogMessageW(window_, &message) != FALSE;
}

LRESULT CALLBACK TVxUpdateMainForm::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* creating =
        static_cast<TVxUpdateMainForm*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    creating->window_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creating));
  }
  auto* form = reinterpret_cast<TVxUpdateMainForm*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages before WM_NCCREATE and after WM_NCDESTROY find no form.
  if (!form) return ::DefWindowProcW(window, message, wParam, lParam);
  return form->Handle(message, wParam, lParam);
}

LRESULT TVxUpdateMainForm::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Not wrapped in Guarded: the step's error belongs to the sender and travels back in
    // HandedStep.
    case kRunStepMessage:
      OnHandedStep(lParam);
      return 0;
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
        Guarded([&] { OnCancelButton(); });
        return 0;
      }
      break;
    case WM_CLOSE:
      Guarded([&] { OnCloseRequest(); });
      // Returning here keeps DefWindowProcW from destroying the window at once.
      return 0;
    case WM_DESTROY:
      Guarded([&] { FormDestroy(); });
      return 0;
    case WM_NCDESTROY:
      destroyed_ = true;
      ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      break;
  }
  return ::DefWindowProcW(window_, message, wParam, lParam);
}

void RunMessageLoop(TVxUpdateMainForm& form) {
  MSG message;
  // Closing the form posts no WM_QUIT, so IsClosed is tested before GetMessageW can block. The > 0
  // also ends the loop on its error value -1.
  while (!form.IsClosed() && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (form.PreTranslateMessage(message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

}  // namespace vx
