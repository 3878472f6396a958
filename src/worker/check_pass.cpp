#include "worker/check_pass.h"

#include <algorithm>
#include <cstddef>

#include "net/url.h"
#include "sys/files.h"
#include "sys/local_time.h"
#include "worker/freshness.h"

namespace vx {
namespace {

// What the server says about one target; false when the host name could not
// be resolved (the run then stops checking).
bool AskServer(const RunState& state, net::HttpClient& http, CheckedFile& file) {
  const net::HttpResult reply = http.Head(net::MakeFileUrl(state.BaseURL, file.Name));
  if (reply.Error == net::HttpError::HostNotFound) return false;
  if (reply.Ok()) {
    file.Outcome = CheckOutcome::Newer;
    file.RemoteDate = reply.LastModified;
    file.RemoteSize = reply.ContentLength;
  } else {
    file.Outcome = CheckOutcome::MissingOnServer;
    file.RemoteDate = NowUtc();
    file.RemoteSize = 0;
  }
  return true;
}

// A name the rule refused is reported as the server would report a missing
// file, without asking it: no request may carry such a name.
void RefuseWithoutRequest(CheckedFile& file) {
  file.Outcome = CheckOutcome::MissingOnServer;
  file.RemoteDate = NowUtc();
  file.RemoteSize = 0;
}

bool IsRefused(const RunState& state, std::size_t position) {
  return std::binary_search(state.RefusedNames.begin(), state.RefusedNames.end(), position);
}

bool LocalFileIsCurrent(const RunState& state, const CheckedFile& file) {
  const std::string path = state.AppDir + file.Name;
  if (!FileExists(path)) return false;
  const auto local = GetLastWriteTime(path);
  return local && LocalCopyIsCurrent(file.RemoteDate, *local);
}

}  // namespace

bool CheckFiles(RunState& state, WorkerHost& host, net::HttpClient& http) {
  int newer = 0;
  for (std::size_t position = 0; position < state.FileNames.size(); ++position) {
    if (state.Aborted) break;
    CheckedFile file;
    file.Name = state.FileNames[position];
    if (IsRefused(state, position)) {
      RefuseWithoutRequest(file);
      host.FileChecked(file);
      continue;
    }
    if (!AskServer(state, http, file)) {
      host.ServerUnreachable();
      state.Aborted = true;
      continue;
    }
    if (file.Outcome == CheckOutcome::Newer && LocalFileIsCurrent(state, file)) {
      file.Outcome = CheckOutcome::Current;
    }
    if (file.Outcome == CheckOutcome::Newer) ++newer;
    host.FileChecked(file);
  }
  return newer > 0;
}

}  // namespace vx
