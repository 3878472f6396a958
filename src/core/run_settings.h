#pragma once
// Preparation of a run as the window is created: the folders beside the
// executable, the settings file (or the command line) and the list of files
// to check.
#include <string>
#include <vector>

#include "core/run_state.h"

namespace vx {

// Fills `state` from the executable's full path and the program's arguments
// (without the program token). Reports nothing: a run that cannot go on
// leaves `state.Aborted` set.
void LoadRunSettings(RunState& state, const std::string& exePath, const std::vector<std::string>& arguments);


}  // namespace vx
