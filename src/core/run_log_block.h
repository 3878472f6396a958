#pragma once
// Each run's block in the run log: opened once the settings are read, at the
// level they ask for ([LOG] LEVEL), with the lines that say what this run is;
// closed with the run's total time when the close-time steps are done.
#include <string>
#include <string_view>
#include <vector>

#include "core/run_state.h"
#include "sys/run_log.h"

namespace vx {

// Beside the executable, named after it: "VxUpdate.log" for "VxUpdate.exe".
std::string RunLogPath(const RunState& state);

// [LOG] LEVEL of the run's settings file; Normal when missing.
LogLevel RunLogLevel(const RunState& state);

// Opens the process log (sys/run_log.h) and writes the start lines: version,
// executable, and a summary of the settings (server folder, number of files
// to check, where the list came from). `arguments` are the program's, as
// LoadRunSettings got them.
void OpenRunLogBlock(const RunState& state, const std::vector<std::string>& arguments,
                     std::string_view version);

// Writes the run's total time since OpenRunLogBlock and closes the log.
void CloseRunLogBlock();

}  // namespace vx
