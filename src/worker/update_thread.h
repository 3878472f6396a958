#pragma once
// The worker of a run: one thread that chains the check, download and install
// passes. The window creates it, attaches its completion step and starts it.
#include <functional>
#include <thread>

#include "app/run_state.h"
#include "net/http_client.h"
#include "window/window_model.h"
#include "worker/worker_host.h"

namespace vx {

class TVxUpdateThread {
 public:
  TVxUpdateThread(RunState& state, WindowModel& model, WorkerHost& host, net::HttpClient& http);
  ~TVxUpdateThread();  // joins
  TVxUpdateThread(const TVxUpdateThread&) = delete;
  TVxUpdateThread& operator=(const TVxUpdateThread&) = delete;

  // Runs Execute on a new thread; `whenDone` runs on that thread once Execute
  // has ended, whatever the outcome, so the window can never miss the end.
  void Start(std::function<void()> whenDone);
  void Join();

  // The pass chain, on the calling thread. Never throws.
  void Execute();

 private:
  void RunPasses();

  RunState& state_;
  WindowModel& model_;
  WorkerHost& host_;
  net::HttpClient& http_;
  std::thread thread_;
};

}  // namespace vx
