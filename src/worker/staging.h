#pragma once
// Fetching one entry into the staging folder AppDir + "Update\".
#include <optional>
#include <string>

#include "core/run_settings.h"
#include "net/http_client.h"
#include "worker/fetch/server_failover.h"
#include "worker/fetch/stage_result.h"
#include "worker/install/staged_file_finisher.h"
#include "worker/worker_state.h"

namespace vx {

// Streams the body into the partial file (text mode by extension) and hands
// it to `finisher`, which stamps it with the entry's server minute, flushes
// it and puts it on the staged name, replacing an earlier one. A failed
// transfer deletes the partial file at once; a failure of the finisher's
// steps shows in finisher.Wait(). Either way no staged file of this name is
// left that was not wholly received; memory stays flat whatever the size. A
// stamp that cannot be set does not count as a failure. The run's update
// source says where the bytes come from and what they must be
// (worker/source/update_source.h): Altered when they are not, or when the
// source does not vouch for the file. The fetch chain tries a patch, a kept
// part, the whole file and the next server in turn
// (worker/fetch/fetch_chain.h). A signed object fetched as served is the
// exception to the deletion: a transfer of it that was cut keeps its partial
// file for the next try (worker/fetch/resumed_transfer.h).
StageResult StageEntry(const RunSettings& settings, WorkerState& state, net::HttpClient& http,
                       const UpdateEntry& entry, StagedFileFinisher& finisher,
                       const PushBackWait* wait = nullptr);
// One entry fetched and finished before it returns.
bool FetchToStaging(const RunSettings& settings, WorkerState& state, net::HttpClient& http,
                    const UpdateEntry& entry);

// The last-write time a staged file gets: `remoteUtc` at whole minutes, or
// none when the local year is outside what a DOS date-time holds (1980-2107).
std::optional<FileTime> StagedStamp(FileTime remoteUtc);

}  // namespace vx
