#pragma once
// The run log's lines for the close-time steps: the self-replacement
// script, every process started with its command line and result, the
// midas.dll step, and the main program's start with its fallback. Close-time
// lines are written out at once: the main program starts right after them.
#include <optional>
#include <string>
#include <string_view>

#include "finish/close_step_outcomes.h"
#include "sys/process.h"
#include "sys/run_log.h"

namespace vx {

// StartProcess, with the command line and its result (the process id, or
// the system's error code) logged as `what`.
std::optional<StartedProcess> StartProcessLogged(std::string_view what, const std::string& commandLine,
                                                 ProcessPriority priority, StartWindow window);

// The script could not be written; call right after the failed write.
void LogScriptNotWritten(const std::string& scriptPath);

void LogMidasOutcome(MidasOutcome outcome);
void LogLaunchOutcome(LaunchOutcome outcome);
// The main program's name was refused by the name rules (`rule` is the
// rule it broke): it is not started.
void LogMainProgramRefused(const std::string& name, const std::string& rule);

// A run in the update-only mode has ended: `mainProgram` is not started.
void LogUpdateOnlyEnd(const std::string& mainProgram);
// An unexpected error in its close-time steps, shown to no one.
void LogUpdateOnlyError(const std::string& error);

}  // namespace vx
