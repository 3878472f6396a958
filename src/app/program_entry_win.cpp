// The program entry: one updater per application folder, then the run,
// which shows the update window when there is something to show.
#include <windows.h>

#include <string>
#include <vector>

#include "app/elevated_trust_win.h"
#include "app/run_wiring_win.h"
#include "app/single_instance_win.h"
#include "core/app_paths.h"
#include "core/command_line.h"
#include "sys/executable_path.h"

namespace {

// A scheduled update-only run that meets another updater waits this long
// for it to end, then ends without work: the next schedule comes.
constexpr int kUpdateOnlyPatienceMs = 60 * 1000;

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
  // The updater's own switch is taken out here: the main program never
  // sees it.
  std::vector<std::string> arguments = vx::ProgramArguments(::GetCommandLineA());
  const vx::OwnSwitches own = vx::TakeOwnSwitches(arguments);
  // Before anything is read, taken or written: an elevated run whose files
  // others can change does nothing at all.
  if (!vx::ElevatedRunMayGoOn(exePath)) return 1;
  // One updater per application folder.
  const vx::SingleInstance instance(vx::paths::FolderOfPath(exePath),
                                    own.UpdateOnly ? kUpdateOnlyPatienceMs : 0);
  if (instance.Result() == vx::SingleInstance::Outcome::AnotherRuns) {
    if (!own.UpdateOnly) BringFirstInstanceToFront();
    return 0;
  }
  vx::ProgramRun run;
  if (instance.Result() == vx::SingleInstance::Outcome::RunStoringNothing) run.StoreNothing(instance.Why());
  run.Run(exePath, arguments, own);
  return 0;
}
