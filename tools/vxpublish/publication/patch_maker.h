#pragma once
// The publisher's side of binary patches (the format is in
// trust/patch_format.h): a patch that rebuilds a new file from an older
// copy, and the rule that says whether it is worth listing.
//
// zstd with the old file as each frame's prefix and long-distance matching
// finds the old file's bytes wherever they moved. The compression level
// falls with the size of the work so that a large file is made in seconds:
// each piece of the new file indexes the whole old file again.
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace vx::publish {

// A patch is listed only when it is smaller than this share of the full
// object: below that, the fall-back to the full object on a failed patch
// costs less than the patch saves on average.
inline constexpr int kPatchListingSharePercent = 50;

// True when a patch of `patchBytes` for a file of `fullBytes` should be
// listed: strictly smaller than `sharePercent` of the full object.
bool PatchWorthListing(std::uint64_t patchBytes, std::uint64_t fullBytes,
                       int sharePercent = kPatchListingSharePercent);

enum class PatchMaking {
  Made,
  BaseTooLarge,      // the old file is over the cap desks accept (kPatchBaseCap)
  BaseUnreadable,    // the old file could not be read
  TargetUnreadable,  // the new file could not be read
  NoMemory,
  Failed,       // zstd refused (the text says why)
  WriteFailed,  // the patch file could not be written
};

struct PatchResult {
  PatchMaking Outcome = PatchMaking::Made;
  std::string Text;  // empty when made; else what went wrong, for the publisher
  std::uint64_t PatchBytes = 0;
  std::uint64_t TargetBytes = 0;  // the size of the file the patch rebuilds
};

// The zstd level used for a patch between files of these sizes.
int PatchCompressionLevel(std::uint64_t baseBytes, std::uint64_t targetBytes);

// Whether a patch goes through the x86 branch filter (trust/patch_format.h).
enum class PatchFilter {
  ByContent,  // programs (both files start with "MZ"): both ways, the smaller kept; else Plain
  Plain,
  X86Branches,
};

// Appends to `patch` the patch that rebuilds `target` from `base`.
PatchResult MakePatch(std::span<const char> base, std::span<const char> target, std::vector<char>& patch,
                      PatchFilter filter = PatchFilter::ByContent);

// Reads both files, writes the patch to `patchPath` (created or replaced;
// removed again on failure).
PatchResult MakePatchFile(const std::string& basePath, const std::string& targetPath,
                          const std::string& patchPath);

// `vxpublish make-patch OLD NEW OUT`: a tool for trying patches by hand; it
// prints the sizes and whether the patch would be listed.
int RunMakePatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vx::publish
