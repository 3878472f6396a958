/*
 * Runs the attempts for one file until one of them settles it. The patch goes first, at the chosen
 * server; the per-server attempts follow, at that server alone or, when any server will do,
 * through the failover loop.
 */
#include "worker/fetch/fetch_chain.h"

#include "worker/fetch/kept_part_attempt.h"
#include "worker/fetch/patch_attempt.h"
#include "worker/fetch/whole_object_attempt.h"

namespace vx {
namespace {

// The attempts at one server, in order, until one does not hand on.
AttemptOutcome AtServer(FetchJob& job, const std::string& base) {
  KeptPartAttempt keptPart;
  WholeObjectAttempt wholeObject;
  FetchAttempt* const inOrder[] = {&keptPart, &wholeObject};
  AttemptOutcome outcome;
  for (FetchAttempt* attempt : inOrder) {
    outcome = attempt->Try(job, base);
    // When the last attempt hands on too, TryNext itself is what the caller gets.
    if (outcome.End != AttemptEnd::TryNext) break;
  }
  return outcome;
}

}  // namespace

AttemptOutcome RunFetchChain(FetchJob& job, const PushBackWait* wait) {
  const std::string chosen = ChosenBase(job.Settings, job.State);
  PatchAttempt patch;
  const AttemptOutcome patched = patch.Try(job, chosen);
  // A failed patch attempt is final as well: no server is then asked for the file.
  if (patched.End != AttemptEnd::TryNext) return patched;
  if (!job.Plan.AnyServer) return AtServer(job, chosen);
  return TryServersFor<AttemptOutcome>(
      job.Settings, job.State, job.Http, job.Plan.Name,
      [&job](const std::string& base) { return AtServer(job, base); }, wait);
}

}  // namespace vx
