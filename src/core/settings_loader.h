#pragma once
// Preparation of a run as the window is created: the folders beside the
// executable, the settings file (or the command line) and the list of files
// to check.
#include <string>
#include <vector>

#include "core/cancel_request.h"
#include "core/run_settings.h"

namespace vx {

// Fills `settings` from the executable's full path and the program's
// arguments (without the program token). Reports nothing: a run that cannot
// go on leaves `cancel` requested: one without a main program, and one whose
// folders cannot be written (settings.UnwritableFolder says why), which only
// starts the main program. `appFolderWritten`: the run has already written
// in the executable's folder (its log), so no check of it is needed
// (core/folder_access.h).
void LoadRunSettings(RunSettings& settings, CancelRequest& cancel, const std::string& exePath,
                     const std::vector<std::string>& arguments, bool appFolderWritten = false);

}  // namespace vx
