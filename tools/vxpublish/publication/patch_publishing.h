#pragma once
// The patch step of `vxpublish sign`: for every file of the new list whose
// bytes differ from what the kept publications listed under its path, a
// patch from each such older object to the new bytes (no chains: a desk on
// any of those builds finds its own patch by the SHA-256 of its copy). Each
// patch is stored as objects/<SHA-256 of the patch> and listed on the file's
// line only when it is worth it (PatchWorthListing).
//
// Patches already listed by a kept publication for the same base and
// target are listed again without being made again, as long as their object
// is still there: signing an unchanged folder costs no compression. A base
// whose object is gone (pruned) or damaged, or a new file that no longer
// has the bytes it was hashed as, is passed over with a warning: patches
// only ever save bytes, a publication never fails for one.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/folder_handle.h"
#include "publication/kept_publications.h"
#include "trust/manifest.h"

namespace vx::publish {

// How many of the newest kept publications give bases.
inline constexpr std::size_t kPatchBasePublications = 3;

struct PatchSource {
  ManifestEntry* Entry;  // the new list's line; its Patches are filled (its object is in objects/)
};

struct PatchSummary {
  std::size_t Listed = 0;    // patch lines written
  std::size_t Made = 0;      // patches compressed in this run
  std::size_t NotWorth = 0;  // made, but too large to list
  std::uint64_t ListedBytes = 0;
  std::uint64_t NewObjectBytes = 0;  // disk the new patch objects take
};

// `kept`: the kept publications that verified (kept_publications.h);
// `objects` is SERVERFOLDER/objects, held open; every object is read and
// written through it. Warnings go to `err`. Never fails the publication.
PatchSummary AddPatches(const FolderHandle& objects, const KeptLists& kept,
                        const std::vector<PatchSource>& files, std::ostream& err);

}  // namespace vx::publish
