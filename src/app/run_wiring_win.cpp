#include "app/run_wiring_win.h"

#include <utility>

#include "core/app_paths.h"
#include "core/run_log_block.h"
#include "core/run_settings.h"
#include "finish/close_time_steps.h"
#include "alias/tns_names.h"
#include "sys/text_rules.h"
#include "vx_version.h"
#include "worker/install_journal.h"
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
  http.SetNetworkOptions(state.Network);
  auto worker = std::make_unique<StartedUpdateWorker>(state, host, http);
  worker->Start(std::move(whenDone));
  return worker;
}

// An install cut short by a kill or a power cut is finished before anything
// else, the settings included (the settings file may be one of its files),
// and without the server. What it put in place counts as installed by this
// run, for the main program's fallback.
void PrepareRun(RunState& state, const std::string& exePath, const std::vector<std::string>& arguments) {
  std::vector<std::string> completed =
      RecoverInterruptedInstall(paths::FolderOfPath(exePath), FileNamePart(exePath));
  LoadRunSettings(state, exePath, arguments);
  state.InstalledNames = std::move(completed);
}

}  // namespace

WindowSteps ProgramWindowSteps() {
  WindowSteps steps;
  steps.LoadSettings = [](RunState& state, const std::string& exePath,
                          const std::vector<std::string>& arguments) {
    PrepareRun(state, exePath, arguments);
    OpenRunLogBlock(state, arguments, VX_VERSION_TEXT);
  };
  steps.CheckDatabaseAlias = CheckTnsNames;
  steps.RunCloseTimeSteps = [](RunState& state, UserMessages& messages) {
    RunCloseTimeSteps(state, messages);
    CloseRunLogBlock();
  };
  steps.StartWorker = StartUpdateWorker;
  return steps;
}

}  // namespace vx
