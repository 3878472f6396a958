#pragma once
// The first pass: asks the run's update source (worker/source/update_source.h)
// for every target's row, makes the run's entries, one per file that is not
// current, and reports what it found for each file to the host. A name the
// settings refuse is never asked: its row is "no such file".
#include "core/cancel_request.h"
#include "core/run_settings.h"
#include "net/http_client.h"
#include "worker/worker_host.h"
#include "worker/worker_state.h"

namespace vx {

// Appends the entries to state.Entries, each before its file is reported.
// A server whose name does not resolve requests the run's cancel. True when
// at least one file is newer on the server.
bool CheckFiles(const RunSettings& settings, WorkerState& state, CancelRequest& cancel, WorkerHost& host,
                net::HttpClient& http);

}  // namespace vx
