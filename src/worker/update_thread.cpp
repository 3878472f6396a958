/*
 * Runs check, download and install one after another on a worker thread; a pass that returns false
 * ends the chain, and the completion step still follows.
 */
#include "worker/update_thread.h"

#include "worker/check_pass.h"
#include "worker/download_pass.h"
#include "worker/host_progress.h"
#include "worker/install_pass.h"

namespace vx {

TVxUpdateThread::TVxUpdateThread(RunState& state, WindowModel& model, WorkerHost& host, net::HttpClient& http)
    : state_(state), model_(model), host_(host), http_(http) {}

TVxUpdateThread::~TVxUpdateThread() { Join(); }

void TVxUpdateThread::Start(std::function<void()> whenDone) {
  thread_ = std::thread([this, done = std::move(whenDone)] {
    Execute();
    // Exceptions must not leave the thread: that would end the process.
    try {
      if (done) done();
    } catch (...) {
    }
  });
}

void TVxUpdateThread::Join() {
  // The own-thread test lets the completion step call Join: a thread that joins itself gets an
  // exception.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TVxUpdateThread::Execute() {
  // An unexpected error ends the worker without a message.
  try {
    RunPasses();
  } catch (...) {
  }
}

void TVxUpdateThread::RunPasses() {
  HostProgress progress(host_);
  // Declared after progress, so it is destroyed first and never outlives the listener it was
  // given.
  ScopedProgressListener attach(http_, progress);
  if (state_.Aborted) return;
  if (!CheckFiles(state_, model_, host_, http_)) return;
  if (!DownloadFiles(state_, model_, host_, http_)) return;
  InstallFiles(state_);
}

}  // namespace vx
