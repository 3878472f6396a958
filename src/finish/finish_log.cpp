/*
 * Turns the results of the close-time steps into run log lines, flushing each as it is written.
 * StartProcessLogged also does the starting, so it sits in the steps' path and hands the process
 * back; the other functions report a result already reached. The system's last error is shared
 * state, so the functions that describe it read it before doing anything else.
 */
#include "finish/finish_log.h"

#include "sys/last_error.h"

namespace vx {
namespace {

constexpr char kArea[] = "finish";

// Each close-time line goes out before the next step: the main program may
// take long to become ready, and the updater ends right after.
void LogNow(LogSeverity severity, const std::string& message) {
  Log(severity, kArea, message);
  ProcessLog().Flush();
}

}  // namespace

std::optional<StartedProcess> StartProcessLogged(std::string_view what, const std::string& commandLine,
                                                 ProcessPriority priority, StartWindow window) {
  std::optional<StartedProcess> process = StartProcess(commandLine, priority, window);
  // Taken before LogEnabled and the string building, which could change the code; it has meaning
  // only when process is empty.
  const unsigned long error = LastErrorCode();
  if (!LogEnabled(LogSeverity::Info)) return process;
  const std::string line = "start " + std::string(what) + ": " + commandLine + " -> ";
  if (process) {
    LogNow(LogSeverity::Info, line + "started, process " + std::to_string(process->Id()));
  } else {
    LogNow(LogSeverity::Warn, line + "failed, " + DescribeErrorCode(error));
  }
  return process;
}

void LogScriptNotWritten(const std::string& scriptPath) {
  const unsigned long error = LastErrorCode();
  LogNow(LogSeverity::Warn,
         "self-replacement script " + scriptPath + " not written: " + DescribeErrorCode(error));
}

void LogMidasOutcome(MidasOutcome outcome) {
  switch (outcome) {
    case MidasOutcome::NotNeeded:
      return LogNow(LogSeverity::Info,
                    "midas.dll: nothing to register (not Windows XP, no library, or known)");
    case MidasOutcome::Registered:
      return LogNow(LogSeverity::Info, "midas.dll: registered");
    case MidasOutcome::LoadFailed:
      return LogNow(LogSeverity::Warn, "midas.dll: could not be loaded, not registered");
    case MidasOutcome::NoExport:
      return LogNow(LogSeverity::Warn, "midas.dll: has no DllRegisterServer, not registered");
    case MidasOutcome::Failed:
      return LogNow(LogSeverity::Warn, "midas.dll: DllRegisterServer reported a failure");
  }
}

// LaunchMainProgram returns Missing after this, so a refused name leaves two lines: this one with
// the rule, then the missing one.
void LogMainProgramRefused(const std::string& name, const std::string& rule) {
  LogNow(LogSeverity::Error,
         "main program \"" + name + "\" refused by the name rules (" + rule + "), never started");
}

void LogLaunchOutcome(LaunchOutcome outcome) {
  // Severity follows what is running: Info for the normal start, Warn for the backup copy, Error
  // when no main program was started.
  switch (outcome) {
    case LaunchOutcome::Started:
      return LogNow(LogSeverity::Info, "main program started and ready for input");
    case LaunchOutcome::Missing:
      return LogNow(LogSeverity::Error, "main program missing: nothing started");
    case LaunchOutcome::StartedFromBackup:
      return LogNow(LogSeverity::Warn,
                    "main program did not start: its backup copy was moved back and started");
    case LaunchOutcome::NotStartable:
      return LogNow(LogSeverity::Error,
                    "main program did not start: its backup copy was moved back but did not start either");
    // Also the result when this run did not install the main program, even if a backup copy
    // exists.
    case LaunchOutcome::NoFallback:
      return LogNow(LogSeverity::Error,
                    "main program did not start, and no backup copy could take its place");
  }
}

// Logged even when the script could not be written; an error thrown in that step leads to
// LogUpdateOnlyError instead.
void LogUpdateOnlyEnd(const std::string& mainProgram) {
  LogNow(LogSeverity::Info, "update-only run: main program \"" + mainProgram + "\" not started");
}

void LogUpdateOnlyError(const std::string& error) {
  LogNow(LogSeverity::Error, "update-only run: unexpected error in the close-time steps: " + error);
}

}  // namespace vx
