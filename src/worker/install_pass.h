#pragma once
// The third pass: puts every fetched file in place with renames only, keeping
// the copy it replaces in the backup folder.
#include <cstddef>
#include <functional>
#include <string>

#include "core/run_state.h"

namespace vx {

// Installs the Done entries in list order, each on its own: one file's failure
// does not affect the next. Stops at the first Done entry found after Aborted
// was set. The own executable is left staged and sets SelfUpdate.
// `beforeEntry` is called with the index of each Done entry before its
// check point, `afterMove` after every delete or rename (observation points).
void InstallFiles(RunState& state, const std::function<void(std::size_t index)>& beforeEntry = {},
                  const std::function<void()>& afterMove = {});

// Moves AppDir\name to Backup\name (replacing an older backup) and
// Update\name to AppDir\name. At every moment the copy that was in place is
// in AppDir or in Backup, and the fetched copy in AppDir or in Update; a
// failed final rename moves the old copy back. True when the staged copy is
// in place.
bool InstallOneFile(const std::string& appDir, const std::string& name,
                    const std::function<void()>& afterMove = {});

}  // namespace vx
