/*
 * Adapts the update thread to the RunningWorker interface, so the window can hold and join it
 * without knowing its type.
 */
#include "window/worker_launch.h"

#include <utility>

#include "worker/update_thread.h"

namespace vx {
namespace {

class UpdateThreadWorker final : public RunningWorker {
 public:
  UpdateThreadWorker(RunState& state, WindowModel& model, WorkerHost& host, net::HttpClient& http)
      : thread_(state, model, host, http) {}
  void Start(std::function<void()> whenDone) { thread_.Start(std::move(whenDone)); }
  // Destroying the adapter makes no Join call of its own; waiting is left to the holder.
  void Join() override { thread_.Join(); }

 private:
  TVxUpdateThread thread_;
};

}  // namespace

std::unique_ptr<RunningWorker> StartUpdateThread(RunState& state, WindowModel& model, WorkerHost& host,
                                                 net::HttpClient& http, std::function<void()> whenDone) {
  auto worker = std::make_unique<UpdateThreadWorker>(state, model, host, http);
  // The thread may finish, and whenDone may run, before the caller has received the returned
  // pointer.
  worker->Start(std::move(whenDone));
  return worker;
}

}  // namespace vx
