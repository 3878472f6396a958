#pragma once
// The one place that picks the run's update source from the settings: the
// signed list when [SERVER] asks for it, else the per-file check. The
// source keeps what it learns in the worker's state, so each pass may make
// its own from the same settings and state.
#include <memory>

#include "core/run_settings.h"
#include "net/http_client.h"
#include "worker/source/update_source.h"
#include "worker/worker_state.h"

namespace vx {

std::unique_ptr<UpdateSource> MakeUpdateSource(const RunSettings& settings, WorkerState& state,
                                               net::HttpClient& http);

}  // namespace vx
