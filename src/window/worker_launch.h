#pragma once
// How the window starts its worker. The window only needs to wait for a
// worker's end; the real worker is TVxUpdateThread, and tests put scripted
// workers in its place to drive the window step by step.
#include <functional>
#include <memory>

#include "app/run_state.h"
#include "net/http_client.h"
#include "window/window_model.h"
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
using WorkerLauncher =
    std::function<std::unique_ptr<RunningWorker>(RunState& state, WindowModel& model, WorkerHost& host,
                                                 net::HttpClient& http, std::function<void()> whenDone)>;

// Creates TVxUpdateThread and starts it.
std::unique_ptr<RunningWorker> StartUpdateThread(RunState& state, WindowModel& model, WorkerHost& host,
                                                 net::HttpClient& http, std::function<void()> whenDone);

}  // namespace vx
