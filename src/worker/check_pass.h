#pragma once
// The first pass: asks the server for every target's time and size with HEAD
// (or, in the signed manifest mode, reads them from the publisher's list)
// and reports what it found for each file to the host, which makes the rows.
// Once the server refuses a connection or a request times out, the names
// left are reported missing without being asked.
#include "core/run_state.h"
#include "net/http_client.h"
#include "worker/worker_host.h"

namespace vx {

// True when at least one file is newer on the server.
bool CheckFiles(RunState& state, WorkerHost& host, net::HttpClient& http);

}  // namespace vx
