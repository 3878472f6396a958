#include "app/run_wiring_win.h"

#include <utility>

#include "alias/tns_names.h"
#include "core/app_paths.h"
#include "core/run_log_block.h"
#include "core/settings_loader.h"
#include "finish/close_time_steps.h"
#include "sys/text_rules.h"
#include "vx_version.h"
#include "worker/install_journal.h"

namespace vx {
namespace {

// An install cut short by a kill or a power cut is finished before anything
// else, the settings included (the settings file may be one of its files),
// and without the server. What it put in place counts as installed by this
// run, for the main program's fallback.
void PrepareRun(RunSettings& settings, RunResults& results, CancelRequest& cancel, const std::string& exePath,
                const std::vector<std::string>& arguments) {
  std::vector<std::string> completed =
      RecoverInterruptedInstall(paths::FolderOfPath(exePath), FileNamePart(exePath));
  LoadRunSettings(settings, cancel, exePath, arguments);
  results.InstalledNames = std::move(completed);
}

}  // namespace

void ProgramRun::StartWorker(WorkerHost& host, std::function<void()> whenDone) {
  // The settings bound every request of the run.
  http_.SetLimits(settings_.Limits);
  http_.SetNetworkOptions(settings_.Network);
  worker_ = std::make_unique<UpdateWorker>(settings_, results_, cancel_, host, http_);
  worker_->Start(std::move(whenDone));
}

WindowSteps ProgramRun::StepsForWindow() {
  WindowSteps steps;
  steps.LoadSettings = [this](const std::string& exePath, const std::vector<std::string>& arguments) {
    PrepareRun(settings_, results_, cancel_, exePath, arguments);
    OpenRunLogBlock(settings_, cancel_, arguments, VX_VERSION_TEXT);
  };
  steps.CheckDatabaseAlias = [this](UserMessages& messages) { CheckTnsNames(settings_, messages); };
  steps.StartWorker = [this](WorkerHost& host, std::function<void()> whenDone) {
    StartWorker(host, std::move(whenDone));
  };
  steps.JoinWorker = [this] {
    if (worker_) worker_->Join();
  };
  steps.CloseRun = [this](UserMessages& messages) {
    FinishRun(settings_, results_, messages);
    CloseRunLogBlock();
  };
  return steps;
}

}  // namespace vx
