// The program entry: one updater per application folder, then the run,
// which shows the update window when there is something to show.
#include <windows.h>

#include <string>
#include <vector>

#include "app/run_wiring_win.h"
#include "core/app_paths.h"
#include "core/command_line.h"
#include "core/instance_name.h"
#include "sys/executable_path.h"
#include "sys/named_mutex.h"

namespace {

// A second instance only brings the running one's window to the front; with
// no such window (none made yet, or none at all with WINDOW=work) it ends
// without a word.
void BringFirstInstanceToFront() {
  HWND window = ::FindWindowW(vx::kMainWindowClassName, nullptr);
  if (!window) return;
  if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
  ::SetForegroundWindow(window);
}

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
  // The updater's own switch is taken out here: the main program never
  // sees it.
  std::vector<std::string> arguments = vx::ProgramArguments(::GetCommandLineA());
  const vx::OwnSwitches own = vx::TakeOwnSwitches(arguments);
  vx::ProgramRun run;
  run.Run(exePath, arguments, own);
  return 0;
}
