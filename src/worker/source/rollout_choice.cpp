/*
 * Narrows a staged list, in place, to the one file set this desk follows. The machine identity and
 * the list's salt give a bucket, the setting gives a ring, and both are weighed against the list's
 * percentage. The outcome is logged before the other set is dropped.
 */
#include "worker/source/rollout_choice.h"

#include <optional>
#include <utility>

#include "sys/run_log.h"
#include "trust/rollout_decision.h"

namespace vx {
namespace {

RolloutRing RingOf(const std::string& setting) {
  if (const std::optional<RolloutRing> ring = ParseRolloutRing(setting)) return *ring;
  Log(LogSeverity::Error, "check",
      "[SERVER] RING=" + setting + " is not early, late or empty; this desk has no ring, its bucket decides");
  return RolloutRing::None;
}

std::string BucketText(std::optional<int> bucket, const MachineIdentity& identity) {
  if (!bucket) return "no bucket (no machine identity)";
  return "bucket " + std::to_string(*bucket) + " (from the " + identity.Source + ")";
}

}  // namespace

void FollowRolloutSet(Manifest& list, const std::string& ringSetting, const MachineIdentity& identity) {
  if (!list.Rollout) return;
  const RolloutRing ring = RingOf(ringSetting);
  std::optional<int> bucket;
  // An empty identity leaves the bucket unset, rather than giving one shared by all desks without
  // an identity.
  if (!identity.Value.empty()) bucket = RolloutBucket(identity.Value, list.Rollout->Salt);
  if (!bucket)
    Log(LogSeverity::Warn, "check", "no machine identity: this desk follows a staged release only at 100%");
  const bool followsNew = FollowsNewPublication(bucket, list.Rollout->Percent, ring);
  Log(LogSeverity::Info, "check",
      "rollout " + std::to_string(list.Rollout->Percent) + "%, " + BucketText(bucket, identity) + ", ring " +
          to_string(ring) + ": follows " +
          (followsNew ? "the new publication (sequence " + std::to_string(list.Sequence) + ", " +
                            std::to_string(list.Entries.size()) + " files)"
                      : "the stable set (" + std::to_string(list.StableEntries.size()) + " files)"));
  // Must follow the log line above, which reads StableEntries.size() before this move empties it.
  if (!followsNew) list.Entries = std::move(list.StableEntries);
  // Runs on both branches, so no second set stays behind in the list.
  list.StableEntries.clear();
}

}  // namespace vx
