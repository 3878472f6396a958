#include "worker/download_pass.h"

#include "worker/staging.h"

namespace vx {

bool DownloadFiles(RunState& state, WorkerHost& host, net::HttpClient& http) {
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
      const StageResult staged = StageEntry(state, http, entry);
      if (staged == StageResult::Altered) host.ManifestRefused(ManifestProblem::FileAltered);
      if (staged != StageResult::Staged) return false;
      previousFetched = true;
    }
    if (i == count - 1) host.EntryReached(count, previousFetched);
  }
  return true;
}

}  // namespace vx
