#pragma once
// The second pass: fetches every Pending entry into the staging folder,
// telling the host which entry it has reached, and marks each entry Done
// once its file is fetched, before it goes on to the next.
#include "core/cancel_request.h"
#include "core/run_settings.h"
#include "net/http_client.h"
#include "worker/worker_host.h"
#include "worker/worker_state.h"

namespace vx {

// True when the loop ended, also when it stopped on a cancel request; false
// at the first failed request or staged file, with no message but for a file
// that differs from the signed list, which is named to the host once.
bool DownloadFiles(const RunSettings& settings, WorkerState& state, const CancelRequest& cancel,
                   WorkerHost& host, net::HttpClient& http);

}  // namespace vx
