#pragma once
// Which patch, if any, a file to fetch can travel as. The desk's copy of
// the file is the patch's base: it is mapped whole (the decoder needs all
// of it at hand anyway) and hashed, and the list's patch for that hash is
// the one to take. No chains and no guessing: a copy the list names no patch for,
// including one changed by hand, travels whole.
//
// Text-mode files always travel whole (the copy on the desk has converted
// line ends, so it is never a base the publisher had), and so does a copy
// over the cap (trust/patch_format.h), which a 32-bit process could not
// hold beside the decoder.
#include <cstdint>
#include <optional>
#include <string>

#include "core/run_settings.h"
#include "trust/manifest.h"
#include "trust/patch_format.h"
#include "worker/fetch/patch_decoder.h"

namespace vx {

enum class PatchChoiceOutcome {
  Chosen,          // Patch and Base are set
  NoneListed,      // the list names no patch for this file
  TextMode,        // fetched with line-end conversion
  NoLocalCopy,     // nothing (readable) to start from
  OverCap,         // the local copy is over the cap
  NoMemory,        // the local copy could not be held in memory
  ForAnotherBase,  // patches are listed, none for the copy this desk has
};
std::string to_string(PatchChoiceOutcome outcome);

struct PatchChoice {
  PatchChoiceOutcome Outcome = PatchChoiceOutcome::NoneListed;
  const ManifestPatch* Patch = nullptr;  // points into `line`
  PatchBase Base;                        // the local copy's bytes when chosen
};

// `localPath` is the installed copy the patch would start from. With
// `knownDigest` (the copy's SHA-256 as hashed earlier in the run) the copy
// is mapped but not hashed again; `digest`, when given, receives the
// copy's SHA-256 when it was hashed or known (else it is left alone).
PatchChoice ChoosePatch(const ManifestEntry& line, bool textMode, const std::string& localPath,
                        std::uint64_t baseCap = kPatchBaseCap, const Sha256Digest* knownDigest = nullptr,
                        std::optional<Sha256Digest>* digest = nullptr);

// The bytes a fetch of `name` (as listed in the settings) will send when it
// travels as a patch: the patch's size, or nullopt when it travels whole.
// Maps and hashes the local copy when the line lists patches; `digest`,
// when given, receives its SHA-256 when it was hashed.
std::optional<std::int64_t> PatchTransferSize(const RunSettings& settings, const ManifestEntry& line,
                                              const std::string& name,
                                              std::optional<Sha256Digest>* digest = nullptr);

}  // namespace vx
