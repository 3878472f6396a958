#pragma once
// The second pass: fetches every Pending entry into the staging folder,
// telling the host which entry it has reached.
#include "core/run_state.h"
#include "net/http_client.h"
#include "worker/worker_host.h"

namespace vx {

// True when the loop ended, also when it stopped on Aborted; false at the
// first failed request or staged file, with no message but for a file that
// differs from the signed list, which is named to the host once.
bool DownloadFiles(RunState& state, WorkerHost& host, net::HttpClient& http);

}  // namespace vx
