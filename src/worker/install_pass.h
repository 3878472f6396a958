#pragma once
// The third pass: puts every fetched file in place, keeping the copy it
// replaces in the backup folder, so that at every instant each target holds
// a complete old or a complete new copy.
#include <cstddef>
#include <functional>
#include <string>

#include "core/cancel_request.h"
#include "core/run_results.h"
#include "core/run_settings.h"

namespace vx {

// Installs the Done entries in list order, each on its own: one file's failure
// does not affect the next. Stops at the first Done entry found after the
// cancel was requested. The own executable is left staged and sets SelfUpdate. While it
// installs, the install journal names the files still to come, so a start
// after an interruption completes the pass; the names put in place are added
// to InstalledNames.
// `beforeEntry` is called with the index of each Done entry before its
// check point, `afterMove` after every change in the folders (observation points).
void InstallFiles(const RunSettings& settings, RunResults& results, const CancelRequest& cancel,
                  const std::function<void(std::size_t index)>& beforeEntry = {},
                  const std::function<void()>& afterMove = {});

// Puts Update\name in place of AppDir\name. The current copy first gets a
// second name in Backup (a hard link, or a flushed copy where the file
// system has none), made under a partial name and then moved over the older
// backup; then the staged copy is moved over the target in one step. The
// target is never absent and never half-written, the backup folder never
// holds a half-made copy under the file's name, and the staged copy keeps
// its last-write time. A read-only target loses the attribute (so its backup
// can be replaced next time); it gets it back if the install fails. True
// when the staged copy is in place.
bool InstallOneFile(const std::string& appDir, const std::string& name,
                    const std::function<void()>& afterMove = {});

}  // namespace vx
