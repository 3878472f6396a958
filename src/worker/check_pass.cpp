#include "worker/check_pass.h"

#include "app/texts.h"
#include "net/url.h"
#include "sys/files.h"
#include "sys/local_time.h"
#include "worker/freshness.h"
#include "worker/ui_steps.h"

namespace vx {
namespace {

// Fills the fields from the server's answer for one target; false when the
// host name could not be resolved (the run then stops checking).
bool AskServer(const RunState& state, net::HttpClient& http, WorkerFields& fields) {
  const net::HttpResult reply = http.Head(net::MakeFileUrl(state.BaseURL, fields.FileName));
  if (reply.Error == net::HttpError::HostNotFound) return false;
  if (reply.Ok()) {
    fields.RemoteDate = reply.LastModified;
    fields.RemoteSize = reply.ContentLength;
    fields.StatusText.clear();
    fields.NeedUpdate = true;
  } else {
    fields.RemoteDate = NowUtc();
    fields.RemoteSize = 0;
    fields.StatusText = texts::kStatusNoFile;
    fields.NeedUpdate = false;
  }
  return true;
}

bool LocalFileIsCurrent(const RunState& state, const WorkerFields& fields) {
  const std::string path = state.AppDir + fields.FileName;
  if (!FileExists(path)) return false;
  const auto local = GetLastWriteTime(path);
  return local && LocalCopyIsCurrent(fields.RemoteDate, *local);
}

}  // namespace

bool CheckFiles(RunState& state, WindowModel& model, WorkerHost& host, net::HttpClient& http) {
  int pending = 0;
  for (const std::string& target : state.FileNames) {
    if (state.Aborted) break;
    WorkerFields fields;
    fields.FileName = target;
    if (!AskServer(state, http, fields)) {
      host.ShowConnectionFailure();
      state.Aborted = true;
      continue;
    }
    if (fields.NeedUpdate && LocalFileIsCurrent(state, fields)) {
      fields.StatusText = kCurrentMarker;
      fields.NeedUpdate = false;
    }
    if (fields.NeedUpdate) ++pending;
    host.RunOnUiThread([&] { AddFileRow(state, model, fields); });
  }
  return pending > 0;
}

}  // namespace vx
