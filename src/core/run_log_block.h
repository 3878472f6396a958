#pragma once
// Each run's block in the run log: opened once the settings are read, at the
// level they ask for ([LOG] LEVEL), with the lines that say what this run is;
// closed with the run's total time when the close-time steps are done.
#include <string>
#include <string_view>
#include <vector>

#include "core/cancel_request.h"
#include "core/run_settings.h"
#include "sys/run_log.h"

namespace vx {

// Beside the executable, named after it: "VxUpdate.log" for "VxUpdate.exe".
std::string RunLogPath(const RunSettings& settings);

// Where the log goes when it cannot be written beside the executable: the
// same name in the user's temporary folder ("%TEMP%\VxUpdate.log"); empty
// when the system names no such folder.
std::string FallbackRunLogPath(const RunSettings& settings);

// [LOG] LEVEL: policy's when it sets one, else the settings file's; Normal
// when missing.
LogLevel RunLogLevel(const RunSettings& settings);

// Opens the process log beside the executable (RunLogPath of the folder and
// name of exePath), at the level of its settings file, before the settings
// are read: the run's first write in its folder. True when it opened there,
// which tells that the folder can be written (core/folder_access.h); false
// when it could not, or the level is off (nothing was written).
bool OpenRunLogBesideProgram(const std::string& exePath);

// Where the run's keys came from, as the settings line says it:
//   "policy SERVER.URL SERVER.RING; ini PROGRAM.MAINPROGRAM; default every other key"
std::string SettingSourcesText(const RunSettings& settings);

// Opens the process log (sys/run_log.h) unless OpenRunLogBesideProgram
// already did, and writes the start lines: version,
// executable, and a summary of the settings (server folder, number of files
// to check, where the list came from, and whether the run was cancelled
// before it began), then one WARN line (area "settings") for each value the
// settings file holds that could not be read, and one when the desk has no
// PUBLICKEY and so takes its updates unverified. `arguments` are the program's, as LoadRunSettings got them.
void OpenRunLogBlock(const RunSettings& settings, const CancelRequest& cancel,
                     const std::vector<std::string>& arguments, std::string_view version);

// Writes the run's Application event when it is due (core/run_event.h),
// then the run's total time since OpenRunLogBlock, and closes the log. The
// close-time steps (the main program's start) come before it.
void CloseRunLogBlock();

}  // namespace vx
