#include "worker/check_pass.h"

#include "net/url.h"
#include "sys/files.h"
#include "sys/local_time.h"
#include "sys/text_rules.h"
#include "worker/freshness.h"

namespace vx {
namespace {

enum class Answer { Given, HostNotFound, ServerDead };

// A server that refuses connections or lets a request run out of time will
// not answer the next name either: asking again would cost a time-out per
// file. An error status is an answer, and checking goes on.
bool ServerIsDead(net::HttpError error) {
  return error == net::HttpError::Connect || error == net::HttpError::Timeout;
}

void MarkMissing(CheckedFile& file) {
  file.Outcome = CheckOutcome::MissingOnServer;
  file.RemoteDate = NowUtc();
  file.RemoteSize = 0;
  file.RemoteSizeKnown = false;
}

// What the server says about one target.
Answer AskServer(const RunState& state, net::HttpClient& http, CheckedFile& file) {
  const net::HttpResult reply = http.Head(net::MakeFileUrl(state.BaseURL, file.Name));
  if (reply.Error == net::HttpError::HostNotFound) return Answer::HostNotFound;
  if (!reply.Ok()) {
    MarkMissing(file);
    return ServerIsDead(reply.Error) ? Answer::ServerDead : Answer::Given;
  }
  file.Outcome = CheckOutcome::Newer;
  file.RemoteDate = reply.LastModified;
  file.RemoteSize = reply.ContentLength;
  // A name with a folder part is checked under its whole name but fetched by
  // its file-name part alone: another file, whose size this reply does not give.
  file.RemoteSizeKnown = reply.LengthKnown && FileNamePart(file.Name) == file.Name;
  return Answer::Given;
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
  bool serverDead = false;
  for (const std::string& target : state.FileNames) {
    if (state.Aborted) break;
    CheckedFile file;
    file.Name = target;
    if (serverDead) {
      MarkMissing(file);
      host.FileChecked(file);
      continue;
    }
    const Answer answer = AskServer(state, http, file);
    if (answer == Answer::HostNotFound) {
      host.ServerUnreachable();
      state.Aborted = true;
      continue;
    }
    serverDead = answer == Answer::ServerDead;
    if (file.Outcome == CheckOutcome::Newer && LocalFileIsCurrent(state, file)) {
      file.Outcome = CheckOutcome::Current;
    }
    if (file.Outcome == CheckOutcome::Newer) ++newer;
    host.FileChecked(file);
  }
  return newer > 0;
}

}  // namespace vx
