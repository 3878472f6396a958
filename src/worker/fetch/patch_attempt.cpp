/*
 * Tries to fetch the file as a patch and maps the result for the chain: an applied patch is
 * staged, a failed partial file ends the chain, and the rest hands on.
 */
#include "worker/fetch/patch_attempt.h"

#include "worker/fetch/patched_fetch.h"

namespace vx {

AttemptOutcome PatchAttempt::Try(FetchJob& job, const std::string& base) {
  AttemptOutcome outcome;
  outcome.End = AttemptEnd::TryNext;
  if (job.Plan.Line == nullptr) return outcome;
  // Must come before OpenFresh, which empties the partial file and would lose the part the next
  // attempt is to continue.
  if (job.Resumable() && ResumableBytesHeld(job.Settings.AppDir, job.Plan.Name, *job.Plan.Line) > 0)
    return outcome;
  if (!job.OpenFresh()) return outcome;
  // Null when no digest is recorded under this name.
  const auto hashed = job.State.LocalCopyDigests.find(job.Plan.Name);
  const Sha256Digest* digest = hashed == job.State.LocalCopyDigests.end() ? nullptr : &hashed->second;
  const PatchedFetchRequest request{job.Settings,  job.Plan.Name, *job.Plan.Line, job.TextMode,
                                    kPatchBaseCap, base,          digest};
  switch (FetchByPatch(request, job.Http, job.File, job.Partial)) {
    case PatchedFetch::Applied:
      outcome.End = AttemptEnd::Staged;
      break;
    case PatchedFetch::FileFailed:
      outcome.End = AttemptEnd::Failed;
      break;
    case PatchedFetch::NotTried:
    case PatchedFetch::FellBack:
      break;
  }
  return outcome;
}

}  // namespace vx
