#pragma once
// The staged release of `vxpublish sign --rollout P`: beside the new
// publication's file lines, the list carries a rollout line (the share P and
// a salt) and the stable set, the files of the newest kept publication that
// lists other files and was a full release (no rollout line, or 100%).
// Desks outside the share follow the stable set.
//
// The salt is the first 32 hex digits of the SHA-256 of the new file lines,
// so signing the same files again keeps it (and with it every desk's
// bucket), while any other set of files deals the desks afresh. Without
// --rollout, signing files that the newest kept publication already staged
// keeps that publication's share (a routine re-sign never widens a release);
// other files are a full release with no rollout line, as before.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "publication/kept_publications.h"
#include "trust/manifest.h"

namespace vx::publish {

// Adds the rollout line and stable lines to `manifest` (its Entries and
// Sequence set) where they belong, from the kept lists that verified.
// Returns the summary for the output ("" when none), warnings to `err`.
std::string AddRolloutLines(Manifest& manifest, std::optional<int> percent, const KeptLists& kept,
                            std::ostream& err);

// The salt of a publication of `manifest`'s file lines.
std::string RolloutSaltFor(const Manifest& manifest);

}  // namespace vx::publish
