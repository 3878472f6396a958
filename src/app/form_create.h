#pragma once
// Preparation of a run as the window is created: the folders beside the
// executable, the settings file and the list of files to check.
#include <string>
#include <vector>

#include "app/run_state.h"

namespace vx {

// Fills `state` from the executable's full path and the program's arguments
// (without the program token). Reports nothing: a run that cannot go on
// leaves `state.Aborted` set.
void FormCreate(RunState& state, const std::string& exePath, const std::vector<std::string>& arguments);

// The folder part of a full path, ending in "\" (a drive root gives "X:\").
std::string FolderOfPath(const std::string& path);

// `name` with its extension (from the last ".") replaced by `extension`, or
// with `extension` appended when it has none.
std::string ChangeExtension(const std::string& name, const std::string& extension);

}  // namespace vx
