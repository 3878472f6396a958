#include "worker/download_pass.h"

#include "worker/staging.h"

namespace vx {

namespace {

// The entry before `index` is Done when it was fetched, then the host hears
// that the pass has reached `index`.
void Reach(WorkerState& state, WorkerHost& host, std::size_t index, bool previousFetched) {
  if (previousFetched && index > 0) MarkFetched(state.Entries[index - 1]);
  host.EntryReached(index, previousFetched);
}

bool FetchEntries(const RunSettings& settings, WorkerState& state, const CancelRequest& cancel,
                  WorkerHost& host, net::HttpClient& http, StagedFileFinisher& finisher) {
  const std::size_t count = state.Entries.size();
  bool previousFetched = false;
  for (std::size_t i = 0; i < count; ++i) {
    // A file fetched just before a cancel is not marked done when the pass
    // stops here: its row keeps its arrow, and nothing more is installed.
    if (cancel.Requested()) break;
    Reach(state, host, i, previousFetched);
    const UpdateEntry& entry = state.Entries[i];
    previousFetched = false;
    if (entry.State == EntryState::Pending) {
      // A file the finisher could not put in place fails the pass as a
      // failed transfer would; nothing more is fetched.
      if (finisher.Failed()) return false;
      const PushBackWait wait{cancel, host};
      const StageResult staged = StageEntry(settings, state, http, entry, finisher, &wait);
      if (staged == StageResult::Altered) host.ManifestRefused(ManifestProblem::FileAltered);
      if (staged != StageResult::Staged) return false;
      previousFetched = true;
    }
    if (i == count - 1) Reach(state, host, count, previousFetched);
  }
  return true;
}

}  // namespace

bool DownloadFiles(const RunSettings& settings, WorkerState& state, const CancelRequest& cancel,
                   WorkerHost& host, net::HttpClient& http) {
  // Every file handed to the finisher is on its staged name, or gone, before
  // the pass reports; the install pass runs only after that.
  StagedFileFinisher finisher;
  const bool fetched = FetchEntries(settings, state, cancel, host, http, finisher);
  return finisher.Wait() && fetched;
}

}  // namespace vx
