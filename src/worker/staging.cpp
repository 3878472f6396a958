#include "worker/staging.h"

#include <optional>
#include <string>
#include <utility>

#include "core/app_paths.h"
#include "sys/files.h"
#include "sys/local_time.h"
#include "worker/fetch/fetch_chain.h"
#include "worker/fetch/transfer_mode.h"
#include "worker/pass_log.h"
#include "worker/source/source_choice.h"

namespace vx {
namespace {

// The end of one file's fetch: a staged file goes to the finisher; a failed
// one is logged and its partial file deleted, unless a cut transfer keeps
// it for the next try.
StageResult Settle(const AttemptOutcome& outcome, FetchJob& job, const UpdateEntry& entry,
                   StagedFileFinisher& finisher) {
  switch (outcome.End) {
    case AttemptEnd::Staged:
      finisher.HandOver(ReceivedFile{std::move(job.File), job.Partial,
                                     paths::Staged(job.Settings.AppDir, entry.Name), entry.Name,
                                     StagedStamp(entry.RemoteDate)});
      return StageResult::Staged;
    case AttemptEnd::NotOpened:
      LogPartialNotOpened(job.Partial);
      LogNotStaged(entry.Name, false);
      return StageResult::Failed;
    case AttemptEnd::Altered:
      LogNotMatchingManifest(entry.Name);
      break;
    case AttemptEnd::Failed:
    case AttemptEnd::TryNext:
      // A transfer the user cancelled is no fault of the file; the run's
      // end says it was cancelled.
      if (!net::CancelSet(job.Http.Limits())) LogNotStaged(entry.Name, false);
      break;
  }
  job.File.Close();
  if (!outcome.Kept) DeleteFileAt(job.Partial);
  return outcome.End == AttemptEnd::Altered ? StageResult::Altered : StageResult::Failed;
}

}  // namespace

std::optional<FileTime> StagedStamp(FileTime remoteUtc) {
  const int year = UtcToLocal(remoteUtc).Year;
  if (year < 1980 || year > 2107) return std::nullopt;
  return CutToMinute(remoteUtc);
}

StageResult StageEntry(const RunSettings& settings, WorkerState& state, net::HttpClient& http,
                       const UpdateEntry& entry, StagedFileFinisher& finisher, const PushBackWait* wait) {
  const std::optional<FetchPlan> plan = MakeUpdateSource(settings, state, http)->PlanFetch(entry);
  if (!plan) {
    LogNotMatchingManifest(entry.Name);
    return StageResult::Altered;
  }
  const std::string partial = paths::Partial(settings.AppDir, entry.Name);
  finisher.WaitUntilFinished(partial);
  OutputFile file;
  FetchJob job{settings, state, http, *plan, IsTextTransfer(entry.Name, settings.TextFileExt), partial, file};
  return Settle(RunFetchChain(job, wait), job, entry, finisher);
}

bool FetchToStaging(const RunSettings& settings, WorkerState& state, net::HttpClient& http,
                    const UpdateEntry& entry) {
  StagedFileFinisher finisher;
  return StageEntry(settings, state, http, entry, finisher) == StageResult::Staged && finisher.Wait();
}

}  // namespace vx
