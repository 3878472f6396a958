#pragma once
// Fetching one entry into the staging folder AppDir + "Update\".
#include <string>

#include "core/run_state.h"
#include "net/http_client.h"

namespace vx {

// Streams the body into the partial file (text mode by extension), then puts
// it on the staged name, replacing an earlier one, and stamps it with the
// entry's server minute. Any failure deletes the partial file and leaves no
// staged file of this name that was not wholly received; memory stays flat
// whatever the size. A stamp that cannot be set does not count as a failure.
// In the signed manifest mode the body must also match the list's line for
// the requested path before it is put in place: Altered when it does not,
// or when the list names no such path.
enum class StageResult { Staged, Failed, Altered };
StageResult StageEntry(const RunState& state, net::HttpClient& http, const UpdateEntry& entry);
bool FetchToStaging(const RunState& state, net::HttpClient& http, const UpdateEntry& entry);

// Sets the staged file's last-write time to `remoteUtc` at whole minutes,
// unless the local year is outside what a DOS date-time holds (1980-2107).
void StampStagedFile(const std::string& path, FileTime remoteUtc);

}  // namespace vx
