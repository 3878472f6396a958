#pragma once
// The first pass: asks the server for every target's time and size with HEAD
// (or, in the signed manifest mode, reads them from the publisher's list),
// makes the run's entries, one per file that is not current, and reports
// what it found for each file to the host. Once the server refuses a
// connection or a request times out, the names left are reported missing
// without being asked.
#include "core/cancel_request.h"
#include "core/run_results.h"
#include "core/run_settings.h"
#include "net/http_client.h"
#include "worker/worker_host.h"

namespace vx {

// Appends the entries to results.Entries, each before its file is reported.
// A server whose name does not resolve requests the run's cancel. True when
// at least one file is newer on the server.
bool CheckFiles(const RunSettings& settings, RunResults& results, CancelRequest& cancel, WorkerHost& host,
                net::HttpClient& http);

}  // namespace vx
