#pragma once
// Fetching one entry into the staging folder AppDir + "Update\".
#include <optional>
#include <string>

#include "core/run_results.h"
#include "core/run_settings.h"
#include "net/http_client.h"
#include "worker/server_failover.h"
#include "worker/stage_result.h"
#include "worker/staged_file_finisher.h"

namespace vx {

// Streams the body into the partial file (text mode by extension) and hands
// it to `finisher`, which stamps it with the entry's server minute, flushes
// it and puts it on the staged name, replacing an earlier one. A failed
// transfer deletes the partial file at once; a failure of the finisher's
// steps shows in finisher.Wait(). Either way no staged file of this name is
// left that was not wholly received; memory stays flat whatever the size. A
// stamp that cannot be set does not count as a failure. In the signed
// manifest mode the body must also match the list's line for the requested
// path: Altered when it does not, or when the list names no such path. An
// object a server cannot serve, or serves altered, is asked of the next one
// (worker/server_failover.h); only the last server's outcome counts. A
// signed object fetched as served is the exception to the deletion: a
// transfer of it that was cut keeps its partial file for the next try
// (worker/resumed_transfer.h), and a kept one is carried on, not patched.
StageResult StageEntry(const RunSettings& settings, RunResults& results, net::HttpClient& http,
                       const UpdateEntry& entry, StagedFileFinisher& finisher,
                       const PushBackWait* wait = nullptr);
// One entry fetched and finished before it returns.
bool FetchToStaging(const RunSettings& settings, RunResults& results, net::HttpClient& http,
                    const UpdateEntry& entry);

// The last-write time a staged file gets: `remoteUtc` at whole minutes, or
// none when the local year is outside what a DOS date-time holds (1980-2107).
std::optional<FileTime> StagedStamp(FileTime remoteUtc);

}  // namespace vx
