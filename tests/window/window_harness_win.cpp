/*
 * Lets a test drive a real MainWindow with a scripted worker and read back what it shows.
 * RecordingSteps puts a StepRecorder and a ScriptedWorker into the steps the window calls; the
 * test thread then pumps messages with PumpUntil while the script runs on its own thread. A
 * message box keeps its calling thread in a modal loop, so MessageBoxWatcher finds and answers
 * boxes from another thread. The remaining functions read control state through Win32 calls.
 */
#include "window_harness_win.h"

#include <commctrl.h>

#include <fstream>
#include <stdexcept>

namespace vx::test {

bool PumpUntil(MainWindow& form, const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so one that already holds gives true even when the
  // limit has passed.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // Dropped, so that a window posting its quit message does not end the pump before the
      // condition holds.
      if (message.message == WM_QUIT) continue;
      if (form.PreTranslateMessage(message)) continue;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    // A message just handled may have met the condition. Otherwise the wait below ends on new
    // input or after 10 ms, which also catches a change made by another thread without a message.
    if (done()) break;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

// Sleeps without pumping, so it cannot wait for something that needs this thread to handle window
// messages; PumpUntil does that.
bool WaitFor(const std::atomic<bool>& flag, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!flag) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool WaitFor(const CancelRequest& cancel, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!cancel.Requested()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The host is captured by reference and must outlive the thread. Join is needed before a second
// Start, because assigning to a joinable std::thread terminates the program.
void ScriptedWorker::Start(WorkerHost& host, std::function<void()> whenDone) {
  thread_ = std::thread([this, &host, done = std::move(whenDone)] {
    // An exception leaving a thread function would end the process. Catching it here also makes
    // sure that the completion step runs after a failed script.
    try {
      if (script_) script_(host);
    } catch (...) {
    }
    done();
  });
}

void ScriptedWorker::Join() {
  // The window's join step and the destructor may both come here; the second finds nothing
  // joinable.
  if (thread_.joinable()) thread_.join();
}

// Both recorder and worker are captured by reference and must outlive the returned steps. The
// window pointer is read through form when the close step runs, so it may still be null while the
// steps are built.
WindowSteps RecordingSteps(StepRecorder& recorder, MainWindow** form, ProgramRun& run,
                           ScriptedWorker& worker) {
  WindowSteps steps = run.StepsForWindow();
  steps.CheckDatabaseAlias = [&recorder](UserMessages&) { ++recorder.TnsChecks; };
  steps.CloseRun = [&recorder, form](UserMessages&) {
    ++recorder.CloseQueries;
    if (*form && (*form)->WorkerRunning()) recorder.CloseQueryOverlappedWorker = true;
    if (recorder.AtCloseQuery) recorder.AtCloseQuery();
  };
  steps.StartWorker = [&recorder, &worker](WorkerHost& host, std::function<void()> whenDone) {
    ++recorder.WorkerStarts;
    worker.Start(host, std::move(whenDone));
  };
  steps.JoinWorker = [&worker] { worker.Join(); };
  return steps;
}

// The thread member is declared last in the class, so the mutex, the list and the stop flag exist
// before Loop uses them.
MessageBoxWatcher::MessageBoxWatcher() : thread_([this] { Loop(); }) {}

MessageBoxWatcher::~MessageBoxWatcher() {
  stop_ = true;
  thread_.join();
}

std::vector<MessageBoxWatcher::Box> MessageBoxWatcher::Boxes() const {
  std::lock_guard lock(mutex_);
  return boxes_;
}

namespace {

struct Found {
  std::vector<HWND> Dialogs;
};

// EnumWindows passes top-level windows of other processes too, hence the process check. "#32770"
// is the window class of standard dialogs, message boxes included.
BOOL CALLBACK CollectDialog(HWND window, LPARAM param) {
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  wchar_t className[64] = {};
  ::GetClassNameW(window, className, 64);
  if (process == ::GetCurrentProcessId() && std::wstring(className) == L"#32770" && ::IsWindowVisible(window))
    reinterpret_cast<Found*>(param)->Dialogs.push_back(window);
  return TRUE;
}

// A message box may hold a static control for its icon beside the one for its text, so the longest
// text is taken as the message.
BOOL CALLBACK LongestStatic(HWND child, LPARAM param) {
  wchar_t className[64] = {};
  ::GetClassNameW(child, className, 64);
  if (_wcsicmp(className, L"Static") != 0) return TRUE;
  std::wstring text = WindowText(child);
  auto* longest = reinterpret_cast<std::wstring*>(param);
  if (text.size() > longest->size()) *longest = text;
  return TRUE;
}

}  // namespace

void MessageBoxWatcher::Loop() {
  while (!stop_) {
    Found found;
    ::EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&found));
    for (HWND dialog : found.Dialogs) {
      Box box;
      box.Caption = WindowText(dialog);
      ::EnumChildWindows(dialog, LongestStatic, reinterpret_cast<LPARAM>(&box.Text));
      box.Owned = ::GetWindow(dialog, GW_OWNER) != nullptr;
      {
        // Recorded before OK is posted, so the box is already in the list when the call that
        // showed it returns. The lock ends before the waiting below, which keeps Boxes() from
        // blocking.
        std::lock_guard lock(mutex_);
        boxes_.push_back(box);
      }
      ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
      // Wait for it to go, so it is not recorded twice.
      for (int i = 0; i < 200 && ::IsWindow(dialog) && ::IsWindowVisible(dialog); ++i) ::Sleep(10);
    }
    ::Sleep(20);
  }
}

std::vector<std::wstring> RowTexts(HWND list, int row) {
  std::vector<std::wstring> texts;
  for (int column = 0; column < 4; ++column) {
    // Texts longer than 255 characters are cut.
    wchar_t buffer[256] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 256;
    ::SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    texts.push_back(buffer);
  }
  return texts;
}

int RowIcon(HWND list, int row) {
  LVITEMW item{};
  item.mask = LVIF_IMAGE;
  item.iItem = row;
  ::SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  return item.iImage;
}

// Starting at -1 includes row 0 in the search; the result is -1 when no row is selected.
int SelectedRow(HWND list) {
  return static_cast<int>(::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

std::wstring WindowText(HWND window) {
  wchar_t buffer[1024] = {};
  ::GetWindowTextW(window, buffer, 1024);
  return buffer;
}

RECT RectInParent(HWND child) {
  RECT box;
  ::GetWindowRect(child, &box);
  // Window rectangles are in screen coordinates, so the screen position of the parent's client
  // area is subtracted.
  HWND parent = ::GetParent(child);
  POINT origin{0, 0};
  ::ClientToScreen(parent, &origin);
  ::OffsetRect(&box, -origin.x, -origin.y);
  return box;
}

}  // namespace vx::test
