#include "app/run_wiring_win.h"

#include <utility>

#include "core/run_settings.h"
#include "finish/close_time_steps.h"
#include "finish/tns_names.h"
#include "worker/update_worker.h"

namespace vx {
namespace {

class StartedUpdateWorker final : public RunningWorker {
 public:
  StartedUpdateWorker(RunState& state, WorkerHost& host, net::HttpClient& http) : worker_(state, host, http) {}
  void Start(std::function<void()> whenDone) { worker_.Start(std::move(whenDone)); }
  void Join() override { worker_.Join(); }

 private:
  UpdateWorker worker_;
};

std::unique_ptr<RunningWorker> StartUpdateWorker(RunState& state, WorkerHost& host, net::HttpClient& http,
                                                 std::function<void()> whenDone) {
  // The settings bound every request of the run.
  http.SetLimits(state.Limits);
  auto worker = std::make_unique<StartedUpdateWorker>(state, host, http);
  worker->Start(std::move(whenDone));
  return worker;
}

}  // namespace

WindowSteps ProgramWindowSteps() {
  WindowSteps steps;
  steps.LoadSettings = LoadRunSettings;
  steps.CheckDatabaseAlias = CheckTnsNames;
  steps.RunCloseTimeSteps = RunCloseTimeSteps;
  steps.StartWorker = StartUpdateWorker;
  return steps;
}

}  // namespace vx
