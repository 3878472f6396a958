#pragma once
// The first pass: asks the server for every target's time and size with HEAD
// and makes the update entries (through AddFileRow on the UI thread).
#include "app/run_state.h"
#include "net/http_client.h"
#include "window/window_model.h"
#include "worker/worker_host.h"

namespace vx {

// True when at least one entry was made Pending.
bool CheckFiles(RunState& state, WindowModel& model, WorkerHost& host, net::HttpClient& http);

}  // namespace vx
