#include "worker/download_pass.h"

#include "worker/staging.h"
#include "worker/ui_steps.h"

namespace vx {

bool DownloadFiles(RunState& state, WindowModel& model, WorkerHost& host, net::HttpClient& http) {
  const int count = static_cast<int>(state.Entries.size());
  auto showCurrent = [&](int index) {
    host.RunOnUiThread([&state, &model, index] { ShowCurrentFile(state, model, index); });
  };
  for (int i = 0; i < count; ++i) {
    if (state.Aborted) break;
    showCurrent(i);
    // Entries change only inside the hand-offs, so a copy taken here is stable.
    const UpdateEntry entry = state.Entries[i];
    if (entry.State == EntryState::Pending && !FetchToStaging(state, http, entry)) return false;
    if (i == count - 1) showCurrent(count);
  }
  return true;
}

}  // namespace vx
