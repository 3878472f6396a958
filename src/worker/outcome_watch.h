#pragma once
// Passes every fact on to the window's host unchanged and keeps the first
// one that ends a run in trouble (an unreachable server, a refused
// connection, a refused list or an altered file), so the run's end can say
// how it went in the words of the desk's report (core/desk_report.h).
#include <optional>

#include "core/desk_report.h"
#include "worker/worker_host.h"

namespace vx {

class OutcomeWatch final : public WorkerHost {
 public:
  explicit OutcomeWatch(WorkerHost& host) : host_(host) {}

  void FileChecked(const CheckedFile& file) override { host_.FileChecked(file); }
  void EntryReached(std::size_t index, bool previousFetched) override {
    host_.EntryReached(index, previousFetched);
  }
  void ServerUnreachable() override;
  void ConnectionRefusedFor(net::HttpError cause) override;
  void ManifestRefused(ManifestProblem problem) override;
  void TransferBegin(std::int64_t expected) override { host_.TransferBegin(expected); }
  void TransferProgress(std::int64_t soFar) override { host_.TransferProgress(soFar); }
  void ServerBusy(std::chrono::seconds wait) override { host_.ServerBusy(wait); }

  // The first trouble reported, if any.
  std::optional<DeskOutcome> Trouble() const { return trouble_; }

 private:
  void Note(DeskOutcome outcome) {
    if (!trouble_) trouble_ = outcome;
  }

  WorkerHost& host_;
  std::optional<DeskOutcome> trouble_;
};

}  // namespace vx
