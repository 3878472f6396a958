#include "worker/check_pass.h"

#include "net/url.h"
#include "sys/files.h"
#include "sys/local_time.h"
#include "worker/freshness.h"
#include "worker/pass_log.h"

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

bool LocalFileIsCurrent(const RunState& state, const CheckedFile& file) {
  const std::string path = state.AppDir + file.Name;
  if (!FileExists(path)) return false;
  const auto local = GetLastWriteTime(path);
  return local && LocalCopyIsCurrent(file.RemoteDate, *local);
}

}  // namespace

bool CheckFiles(RunState& state, WorkerHost& host, net::HttpClient& http) {
  int newer = 0;
  for (const std::string& target : state.FileNames) {
    if (state.Aborted) break;
    CheckedFile file;
    file.Name = target;
    if (!AskServer(state, http, file)) {
      LogServerUnreachable(file.Name);
      host.ServerUnreachable();
      state.Aborted = true;
      continue;
    }
    if (file.Outcome == CheckOutcome::Newer && LocalFileIsCurrent(state, file)) {
      file.Outcome = CheckOutcome::Current;
    }
    if (file.Outcome == CheckOutcome::Newer) ++newer;
    LogCheckDecision(state.AppDir, file);
    host.FileChecked(file);
  }
  return newer > 0;
}

}  // namespace vx
