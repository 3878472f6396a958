#include "worker/download_pass.h"

#include "worker/staging.h"

namespace vx {

namespace {

bool FetchEntries(RunState& state, WorkerHost& host, net::HttpClient& http, StagedFileFinisher& finisher) {
  const std::size_t count = state.Entries.size();
  bool previousFetched = false;
  for (std::size_t i = 0; i < count; ++i) {
    // A file fetched just before a cancel is not reported as done when the
    // pass stops here: its row keeps its arrow, and nothing more is installed.
    if (state.Aborted) break;
    host.EntryReached(i, previousFetched);
    // Entries change only inside the host's calls, so a copy taken here is stable.
    const UpdateEntry entry = state.Entries[i];
    previousFetched = false;
    if (entry.State == EntryState::Pending) {
      // A file the finisher could not put in place fails the pass as a
      // failed transfer would; nothing more is fetched.
      if (finisher.Failed()) return false;
      const StageResult staged = StageEntry(state, http, entry, finisher);
      if (staged == StageResult::Altered) host.ManifestRefused(ManifestProblem::FileAltered);
      if (staged != StageResult::Staged) return false;
      previousFetched = true;
    }
    if (i == count - 1) host.EntryReached(count, previousFetched);
  }
  return true;
}

}  // namespace

bool DownloadFiles(RunState& state, WorkerHost& host, net::HttpClient& http) {
  // Every file handed to the finisher is on its staged name, or gone, before
  // the pass reports; the install pass runs only after that.
  StagedFileFinisher finisher;
  const bool fetched = FetchEntries(state, host, http, finisher);
  return finisher.Wait() && fetched;
}

}  // namespace vx
