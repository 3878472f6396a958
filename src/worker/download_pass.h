#pragma once
// The second pass: fetches every Pending entry into the staging folder,
// moving the window's current-file display along the list.
#include "app/run_state.h"
#include "net/http_client.h"
#include "window/window_model.h"
#include "worker/worker_host.h"

namespace vx {

// True when the loop ended, also when it stopped on Aborted; false at the
// first failed request or staged file, with no message.
bool DownloadFiles(RunState& state, WindowModel& model, WorkerHost& host, net::HttpClient& http);

}  // namespace vx
