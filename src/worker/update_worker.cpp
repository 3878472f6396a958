#include "worker/update_worker.h"

#include "sys/error_boundary.h"
#include "worker/check_pass.h"
#include "worker/download_pass.h"
#include "worker/host_progress.h"
#include "worker/install_pass.h"
#include "worker/source/source_choice.h"

namespace vx {

UpdateWorker::UpdateWorker(const RunSettings& settings, WorkerState& state, CancelRequest& cancel,
                           WorkerHost& host, net::HttpClient& http)
    : settings_(settings), state_(state), cancel_(cancel), host_(host), http_(http) {}

UpdateWorker::~UpdateWorker() { Join(); }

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

void UpdateWorker::RunPassChain() {
  HostProgress progress(host_);
  ScopedProgressListener attach(http_, progress);
  if (cancel_.Requested()) return;
  if (!CheckFiles(settings_, state_, cancel_, host_, http_)) return;
  MakeUpdateSource(settings_, state_, http_)->PrepareFetches(state_.Entries);
  if (!DownloadFiles(settings_, state_, cancel_, host_, http_)) return;
  InstallFiles(settings_, state_, cancel_);
}

}  // namespace vx
