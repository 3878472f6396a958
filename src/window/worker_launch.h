#pragma once
// How the window starts its worker. The window only needs to wait for a
// worker's end; the wiring starts the real worker, and tests put scripted
// workers in its place to drive the window step by step.
#include <functional>
#include <memory>

#include "core/run_state.h"
#include "net/http_client.h"
#include "worker/worker_host.h"

namespace vx {

class RunningWorker {
 public:
  virtual ~RunningWorker() = default;
  // Waits until the worker's thread has ended.
  virtual void Join() = 0;
};

// Starts a worker whose `whenDone` runs on its thread once its body has
// ended, whatever the outcome. `whenDone` is attached before the thread runs.
using WorkerLauncher = std::function<std::unique_ptr<RunningWorker>(
    RunState& state, WorkerHost& host, net::HttpClient& http, std::function<void()> whenDone)>;

}  // namespace vx
