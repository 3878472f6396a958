#pragma once
// A staged list carries two sets of files: the new publication and the
// stable set. This picks the one the desk follows, from its bucket and ring
// (trust/rollout_decision.h), and leaves only that set as the list's file
// lines, so the rest of the check decides against it exactly as against a
// list of one set: lowering the share sends desks back to the stable files.
// The run log names the bucket, the ring and the set followed.
#include <string>

#include "sys/machine_identity.h"
#include "trust/manifest.h"

namespace vx {

// Nothing changes for a list without a rollout line. `ringSetting` is
// [SERVER] RING as written; a value other than early, late or empty is
// logged as an error and counts as no ring.
void FollowRolloutSet(Manifest& list, const std::string& ringSetting, const MachineIdentity& identity);

}  // namespace vx
