// The program entry: one updater per application folder, then the update
// window and its message loop until the window has closed.
#include <objbase.h>

#include <string>

#include "app/run_wiring_win.h"
#include "core/app_paths.h"
#include "core/command_line.h"
#include "core/instance_name.h"
#include "sys/executable_path.h"
#include "sys/named_mutex.h"
#include "sys/scoped_handles_win.h"

namespace {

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
  const std::string exePath = vx::ExecutablePath();
  // One updater per application folder. A mutex that cannot be made at all
  // does not keep the run from happening: the user still needs the main
  // program started, and a second updater in the same folder at the same
  // moment is the lesser risk.
  vx::NamedMutex instance(vx::InstanceMutexName(vx::paths::FolderOfPath(exePath)));
  if (instance.State() == vx::NamedMutex::Ownership::HeldElsewhere) {
    BringFirstInstanceToFront();
    return 0;
  }

  ComApartment com;
  INITCOMMONCONTROLSEX controls{sizeof controls,
                                ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);

  // The run outlives the window, which waits for the run's worker as it goes.
  vx::ProgramRun run;
  vx::MainWindow window(run.Settings(), run.Cancel(), run.StepsForWindow());
  if (!window.Create(exePath, vx::ProgramArguments(::GetCommandLineA()))) return 0;
  window.Show();
  vx::RunMessageLoop(window);
  return 0;
}
