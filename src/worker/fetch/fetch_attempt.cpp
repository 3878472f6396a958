/*
 * Prepares the partial file for an attempt and turns the way a transfer ended into the outcome the
 * fetch chain acts on. An attempt opens the file through its job first; afterwards the receive's
 * result becomes an end, joined by what to say of the server.
 */
#include "worker/fetch/fetch_attempt.h"

#include "core/app_paths.h"
#include "sys/last_error.h"

namespace vx {
namespace {

bool OpenInNewReceivingFolder(const std::string& appDir, const std::string& partial, OutputFile& file) {
  const std::string folder = paths::ReceivingFolder(appDir);
  {
    // These lookups must not hide why the open failed, for the run log.
    const LastErrorKeeper openError;
    if (!FolderExists(paths::StagingFolder(appDir)) || FolderExists(folder)) return false;
  }
  // Reached only when the staging folder is there and the receiving folder is not, the one cause
  // of a failed open that making a folder can cure.
  return CreateFolders(folder) && file.Open(partial);
}

}  // namespace

bool FetchJob::OpenFresh() const {
  return File.Open(Partial) || OpenInNewReceivingFolder(Settings.AppDir, Partial, File);
}

ResumableObject FetchJob::Object(const std::string& url) const {
  return ResumableObject{Settings.AppDir, Plan.Name, *Plan.Line, url};
}

AttemptOutcome EndedAs(StageResult result, const ServerAttempt& whenFailed) {
  AttemptOutcome outcome;
  switch (result) {
    case StageResult::Staged:
      outcome.End = AttemptEnd::Staged;
      break;
    case StageResult::Altered:
      outcome.End = AttemptEnd::Altered;
      outcome.AtServer = ServerAttempt{true, "its bytes differ from the signed list"};
      break;
    case StageResult::Failed:
      outcome.End = AttemptEnd::Failed;
      outcome.AtServer = whenFailed;
      break;
  }
  return outcome;
}

AttemptOutcome OutcomeOf(const ResumableReceive& got) {
  if (!got.Opened) return AttemptOutcome{AttemptEnd::NotOpened, got.Kept, {}};
  // Only a protocol error that left a kept part is worded as a cut; for other failures AttemptOf
  // words the reply.
  const bool cut = got.Kept && got.Reply.Error == net::HttpError::Protocol;
  AttemptOutcome outcome =
      EndedAs(got.Result, cut ? ServerAttempt{true, "the transfer was cut"} : AttemptOf(got.Reply, true));
  outcome.Kept = got.Kept;
  return outcome;
}

}  // namespace vx
