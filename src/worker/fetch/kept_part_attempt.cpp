/*
 * Asks the server to continue a kept part, and hands on when the file is not resumable or the
 * receive must start over.
 */
#include "worker/fetch/kept_part_attempt.h"

namespace vx {

AttemptOutcome KeptPartAttempt::Try(FetchJob& job, const std::string& base) {
  AttemptOutcome outcome;
  outcome.End = AttemptEnd::TryNext;
  if (!job.Resumable()) return outcome;
  const std::string url = job.Plan.UrlAt(base);
  const ResumableReceive got = ContinueKeptPart(job.Object(url), job.Http, job.File);
  if (got.StartOver) return outcome;
  return OutcomeOf(got);
}

}  // namespace vx
