// The program entry: one updater at a time, then the update window and its
// message loop until the window has closed.
#include <objbase.h>

#include "core/command_line.h"
#include "sys/executable_path.h"
#include "sys/named_mutex.h"
#include "sys/scoped_handles.h"
#include "app/run_wiring_win.h"

namespace {

constexpr char kInstanceMutexName[] = "VxUpdate_Qz";

// A second instance only brings the running one's window to the front; with
// no such window it ends without a word.
void BringFirstInstanceToFront() {
  HWND window = ::FindWindowW(vx::kMainWindowClassName, nullptr);
  if (!window) return;
  if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
  ::SetForegroundWindow(window);
}

// COM for the life of the program, apartment-threaded on the UI thread.
class ComApartment {
 public:
  ComApartment() : initialised_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComApartment() {
    if (initialised_) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool initialised_;
};

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  vx::NamedMutex instance(kInstanceMutexName);
  if (!instance.IsFirstInstance()) {
    BringFirstInstanceToFront();
    return 0;
  }

  ComApartment com;
  INITCOMMONCONTROLSEX controls{sizeof controls,
                                ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);

  vx::MainWindow window(vx::ProgramWindowSteps());
  if (!window.Create(vx::ExecutablePath(), vx::ProgramArguments(::GetCommandLineA()))) return 0;
  window.Show();
  vx::RunMessageLoop(window);
  return 0;
}
