#pragma once
// The steps that end every run, performed when the window is asked to close:
// the self-replacement script when a new copy of the updater is staged, the
// midas.dll registration, and the start of the main program. A failed step is
// reported and the next one still runs, so the main program is always started
// and the window always closes.
#include <string>

#include "core/run_results.h"
#include "core/run_settings.h"
#include "core/user_messages.h"
#include "finish/close_step_outcomes.h"
#include "sys/os_version.h"

namespace vx {

// Reads this system's version and runs the steps. Runs on the UI thread
// after the worker has ended. Never throws.
void FinishRun(const RunSettings& settings, const RunResults& results, UserMessages& messages);

// The close-time steps of a run that only updates the folder (the update-
// only switch, a scheduled task with no one at the desk): the self-
// replacement script when a new copy of the updater is staged, and nothing
// else. No midas.dll registration, no main program and no message box: the
// run log is told instead. Never throws.
void FinishUpdateOnlyRun(const RunSettings& settings, const RunResults& results);

// The same steps for the system version given, so the midas.dll gate can be
// exercised on any system.
void FinishRunOnSystem(const RunSettings& settings, const RunResults& results, UserMessages& messages,
                       const OsVersion& version);

// Writes the script that replaces `exePath` by `stagedCopy` once this process
// has exited, to AppDir + "TEMP.BAT", and starts it hidden at idle priority
// without waiting. False when the script could not be written; a failed
// start is not reported (the staged copy stays for the next run).
bool MakeSelfUpdateBatch(const RunSettings& settings, const std::string& stagedCopy,
                         const std::string& exePath);

// Registers AppDir + "midas.dll" when `version` is Windows XP and the system
// does not know the library yet; failures are shown in a message box.
MidasOutcome RegisterMidas(const RunSettings& settings, UserMessages& messages, const OsVersion& version);

// Starts the main program, falling back to its backup copy when the copy
// this run installed (results.InstalledNames) cannot be started.
LaunchOutcome LaunchMainProgram(const RunSettings& settings, const RunResults& results,
                                UserMessages& messages);

}  // namespace vx
