#pragma once
// The signed list: the publisher's list is fetched and judged once
// (worker/source/manifest_check.h), and every row comes from its line. In
// format 1 a file is current when the desk's copy is as new; in format 2
// when it is what the line describes, and a patch against the desk's copy
// may stand in for the file. Every fetched body must be the line's bytes,
// and any server may serve them. A refused list makes every row "no such
// file" and is named to the user once, after the rows.
#include <optional>
#include <vector>

#include "worker/source/manifest_check.h"
#include "worker/source/update_source.h"

namespace vx {

class SignedListSource final : public UpdateSource {
 public:
  SignedListSource(const RunSettings& settings, WorkerState& state, net::HttpClient& http)
      : settings_(settings), state_(state), http_(http) {}

  bool Open(CancelRequest& cancel, WorkerHost& host) override;
  bool CheckName(CheckedFile& file, CancelRequest& cancel, WorkerHost& host) override;
  void Close(const CancelRequest& cancel, WorkerHost& host) override;
  // Drops what cut transfers left for names this run does not fetch.
  void PrepareFetches(const std::vector<UpdateEntry>& toFetch) override;
  std::optional<FetchPlan> PlanFetch(const UpdateEntry& entry) const override;

 private:
  void TakeFromList(CheckedFile& file);

  const RunSettings& settings_;
  WorkerState& state_;
  net::HttpClient& http_;
  ManifestOutcome outcome_;
};

}  // namespace vx
