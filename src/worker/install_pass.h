#pragma once
// The third pass: puts every fetched file in place, keeping the copy it
// replaces in the backup folder, so that at every instant each target holds
// a complete old or a complete new copy.
#include <cstddef>
#include <functional>
#include <string>

#include "core/cancel_request.h"
#include "core/run_settings.h"
#include "worker/worker_state.h"

namespace vx {

// Installs the Done entries in list order, each on its own: one file's failure
// does not affect the next. Stops at the first Done entry found after the
// cancel was requested. The own executable is left staged and sets SelfUpdate. While it
// installs, the install journal names the files still to come, so a start
// after an interruption completes the pass; the names put in place are added
// to InstalledNames.
// `beforeEntry` is called with the index of each Done entry before its
// check point, `afterMove` after every change in the folders (observation points).
void InstallFiles(const RunSettings& settings, WorkerState& state, const CancelRequest& cancel,
                  const std::function<void(std::size_t index)>& beforeEntry = {},
                  const std::function<void()>& afterMove = {});

}  // namespace vx
