#include "worker/update_worker.h"

#include "sys/error_boundary.h"
#include "sys/text_rules.h"
#include "worker/check_pass.h"
#include "worker/desk_report_line.h"
#include "worker/download_pass.h"
#include "worker/host_progress.h"
#include "worker/install_pass.h"
#include "worker/outcome_watch.h"
#include "worker/source/source_choice.h"

namespace vx {

UpdateWorker::UpdateWorker(const RunSettings& settings, WorkerState& state, CancelRequest& cancel,
                           WorkerHost& host, net::HttpClient& http)
    : settings_(settings), state_(state), cancel_(cancel), host_(host), http_(http) {}

UpdateWorker::~UpdateWorker() {
  Join();
  StopErrorsAtBoundary([this] { KeepOutcome(); }, [](const std::string&) {});
}

void UpdateWorker::KeepOutcome() {
  Join();
  if (!outcome_) return;
  const DeskOutcome outcome = *outcome_;
  outcome_.reset();
  KeepRunOutcome(settings_, state_, outcome);
}

void UpdateWorker::Start(std::function<void()> whenDone) {
  thread_ = std::thread([this, done = std::move(whenDone)] {
    RunPasses();
    // Exceptions must not leave the thread: that would end the process.
    if (done) StopErrorsAtBoundary(done, [](const std::string&) {});
  });
}

void UpdateWorker::Join() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void UpdateWorker::RunPasses() {
  // An unexpected error ends the worker without a message.
  StopErrorsAtBoundary([this] { RunPassChain(); }, [](const std::string&) {});
}

namespace {

// A fetched file that the install pass did not put in place (the own
// executable is put in place at close time).
bool AnyLeftUninstalled(const RunSettings& settings, const WorkerState& state) {
  for (const UpdateEntry& entry : state.Entries) {
    if (entry.State != EntryState::Done || SameNameIgnoringCase(entry.Name, settings.OwnName)) continue;
    bool installed = false;
    for (const std::string& name : state.Results.InstalledNames) installed = installed || name == entry.Name;
    if (!installed) return true;
  }
  return false;
}

}  // namespace

void UpdateWorker::RunPassChain() {
  OutcomeWatch watch(host_);
  // Kept later (KeepOutcome): the write is not on the way to the main
  // program's start.
  outcome_ = RunPassSteps(watch);
}

DeskOutcome UpdateWorker::RunPassSteps(OutcomeWatch& watch) {
  WorkerHost& host = watch;
  HostProgress progress(host);
  ScopedProgressListener attach(http_, progress);
  if (cancel_.Requested()) return DeskOutcome::Cancelled;
  const bool work = CheckFiles(settings_, state_, cancel_, host, http_);
  if (watch.Trouble()) return *watch.Trouble();
  if (cancel_.Requested()) return DeskOutcome::Cancelled;
  if (!work) return DeskOutcome::Current;
  MakeUpdateSource(settings_, state_, http_)->PrepareFetches(state_.Entries);
  const bool fetched = DownloadFiles(settings_, state_, cancel_, host, http_);
  if (watch.Trouble()) return *watch.Trouble();
  if (cancel_.Requested()) return DeskOutcome::Cancelled;
  if (!fetched) return DeskOutcome::DownloadFailed;
  InstallFiles(settings_, state_, cancel_);
  if (cancel_.Requested()) return DeskOutcome::Cancelled;
  return AnyLeftUninstalled(settings_, state_) ? DeskOutcome::InstallFailed : DeskOutcome::Installed;
}

}  // namespace vx
