#pragma once
// The staged release of `vxpublish sign --rollout P`: beside the new
// publication's file lines, the list carries a rollout line (the share P and
// a salt) and the stable set, the files of the last full release (no
// rollout line, or 100%) as the publisher's own record keeps them
// (publisher_record.h), never as the folder's lists say. Desks outside the
// share follow the stable set.
//
// The salt is the first 32 hex digits of the SHA-256 of the new file lines,
// so signing the same files again keeps it (and with it every desk's
// bucket), while any other set of files deals the desks afresh. Without
// --rollout, signing files that the current list (the one the record last
// wrote) already staged keeps that list's share (a routine re-sign never widens a release);
// other files are a full release with no rollout line, as before.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "publication/kept_publications.h"
#include "publication/publisher_record.h"
#include "trust/manifest.h"

namespace vx::publish {

// Adds the rollout line and stable lines to `manifest` (its Entries and
// Sequence set) where they belong, from the record's `start` and the
// folder's `current` list (null when none; checked against the record).
// Returns the summary for the output ("" when none), warnings to `err`.
std::string AddRolloutLines(Manifest& manifest, std::optional<int> percent, const Manifest* current,
                            const ScopeRecord& start, const KeptLists& kept, std::ostream& err);

// The salt of a publication of `manifest`'s file lines.
std::string RolloutSaltFor(const Manifest& manifest);

}  // namespace vx::publish
