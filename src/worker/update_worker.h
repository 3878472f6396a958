#pragma once
// The worker of a run: one thread that chains the check, download and install
// passes. The program's composition root owns it, attaches its completion
// step and starts it.
#include <functional>
#include <optional>
#include <thread>

#include "core/cancel_request.h"
#include "core/desk_report.h"
#include "core/run_settings.h"
#include "net/http_client.h"
#include "worker/worker_host.h"
#include "worker/worker_state.h"

namespace vx {

class OutcomeWatch;

class UpdateWorker {
 public:
  UpdateWorker(const RunSettings& settings, WorkerState& state, CancelRequest& cancel, WorkerHost& host,
               net::HttpClient& http);
  ~UpdateWorker();  // joins
  UpdateWorker(const UpdateWorker&) = delete;
  UpdateWorker& operator=(const UpdateWorker&) = delete;

  // Runs the passes on a new thread; `whenDone` runs on that thread once
  // they have ended, whatever the outcome, so the window can never miss the end.
  void Start(std::function<void()> whenDone);
  void Join();

  // The pass chain, on the calling thread. Never throws.
  void RunPasses();

  // Writes how the run ended, for the next run's report, once; after the
  // passes (it joins first). The program calls it after the main program
  // has started, so the start does not wait for the write; the destructor
  // calls it for a run that ends another way.
  void KeepOutcome();

 private:
  void RunPassChain();
  // The passes; returns how the run ended, for the next run's report.
  DeskOutcome RunPassSteps(OutcomeWatch& watch);

  const RunSettings& settings_;
  WorkerState& state_;
  CancelRequest& cancel_;
  WorkerHost& host_;
  net::HttpClient& http_;
  std::thread thread_;
  std::optional<DeskOutcome> outcome_;  // set by the passes, cleared once kept
};

}  // namespace vx
