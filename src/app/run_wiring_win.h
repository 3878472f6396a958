#pragma once
// The program's wiring and the composition root of a run: it owns the run's
// settings, the worker's results, the cancel request, the HTTP client and the
// worker, and gives the update window the real steps over them. Loading the
// settings, the database alias, the worker with its three passes and the
// close-time steps live in the layers below; only this file knows them all.
#include <memory>

#include "core/cancel_request.h"
#include "core/run_results.h"
#include "core/run_settings.h"
#include "net/http_client.h"
#include "window/main_window_win.h"
#include "worker/update_worker.h"

namespace vx {

// One run of the program. Outlives the window it serves: the window waits for
// the worker in its destructor, and the worker is joined here at the latest.
class ProgramRun {
 public:
  ProgramRun() = default;
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  // The real steps of the window over this run's parts.
  WindowSteps StepsForWindow();

  const RunSettings& Settings() const { return settings_; }
  const RunResults& Results() const { return results_; }
  CancelRequest& Cancel() { return cancel_; }

 private:
  void StartWorker(WorkerHost& host, std::function<void()> whenDone);

  RunSettings settings_;
  RunResults results_;
  CancelRequest cancel_;
  net::HttpClient http_;
  std::unique_ptr<UpdateWorker> worker_;  // last: joined before the rest goes
};

}  // namespace vx
