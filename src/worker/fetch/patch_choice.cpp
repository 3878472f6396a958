/*
 * Decides whether a file can travel as a patch by matching the SHA-256 of the installed copy
 * against the patches its line lists. ChoosePatch refuses on the line and the mode first, then
 * maps the copy, then looks for its hash, and returns the patch with the mapped bytes.
 * PatchTransferSize runs the same choice only to learn the size to expect.
 */
#include "worker/fetch/patch_choice.h"

#include <algorithm>
#include <string_view>

#include "core/app_paths.h"
#include "sys/mapped_file.h"
#include "sys/text_rules.h"
#include "trust/sha256.h"
#include "worker/fetch/transfer_mode.h"

namespace vx {

std::string to_string(PatchChoiceOutcome outcome) {
  switch (outcome) {
    case PatchChoiceOutcome::Chosen:
      return "patch chosen";
    case PatchChoiceOutcome::NoneListed:
      return "no patch listed";
    case PatchChoiceOutcome::TextMode:
      return "text-mode file";
    case PatchChoiceOutcome::NoLocalCopy:
      return "no readable local copy";
    case PatchChoiceOutcome::OverCap:
      return "local copy over the patch size cap";
    case PatchChoiceOutcome::NoMemory:
      return "no memory for the local copy";
    case PatchChoiceOutcome::ForAnotherBase:
      return "no patch listed for the local copy's SHA-256";
  }
  return "unknown";
}

PatchChoice ChoosePatch(const ManifestEntry& line, bool textMode, const std::string& localPath,
                        std::uint64_t baseCap, const Sha256Digest* knownDigest,
                        std::optional<Sha256Digest>* digest) {
  PatchChoice choice;
  // The cheap refusals first: most files have no patch, and reading a
  // large copy only to find that out would cost a whole read per file.
  if (textMode) {
    choice.Outcome = PatchChoiceOutcome::TextMode;
    return choice;
  }
  // The outcome is still its default here, NoneListed.
  if (line.Patches.empty()) return choice;
  // A caller can lower the cap but not raise it: a baseCap above kPatchBaseCap is cut back to it.
  switch (MapFileWithin(localPath, std::min(baseCap, kPatchBaseCap), choice.Base.Bytes)) {
    case CappedRead::Read:
      break;
    case CappedRead::TooLarge:
      choice.Outcome = PatchChoiceOutcome::OverCap;
      return choice;
    case CappedRead::NoMemory:
      choice.Outcome = PatchChoiceOutcome::NoMemory;
      return choice;
    case CappedRead::Unreadable:
      choice.Outcome = PatchChoiceOutcome::NoLocalCopy;
      return choice;
  }
  const std::optional<Sha256Digest> hashed =
      knownDigest ? std::optional<Sha256Digest>(*knownDigest)
                  : Sha256Of(std::string_view(choice.Base.Bytes.data(), choice.Base.Bytes.size()));
  // Handed out before the lookup, so the caller gets the digest even when no patch fits the copy.
  if (digest) *digest = hashed;
  // A copy that could not be hashed gets no patch either, and ends as ForAnotherBase.
  choice.Patch = hashed ? line.PatchFrom(*hashed) : nullptr;
  if (choice.Patch == nullptr) {
    choice.Outcome = PatchChoiceOutcome::ForAnotherBase;
    // Without a patch the copy is of no use, so its bytes are let go; a chosen one keeps them for
    // the decoder.
    choice.Base.Bytes = {};
    return choice;
  }
  choice.Outcome = PatchChoiceOutcome::Chosen;
  return choice;
}

std::optional<std::int64_t> PatchTransferSize(const RunSettings& settings, const ManifestEntry& line,
                                              const std::string& name, std::optional<Sha256Digest>* digest) {
  // Returns before the copy is touched, so `digest` stays as the caller left it.
  if (line.Patches.empty()) return std::nullopt;
  const std::string fileName = FileNamePart(name);
  const PatchChoice choice =
      ChoosePatch(line, IsTextTransfer(fileName, settings.TextFileExt),
                  paths::Installed(settings.AppDir, fileName), kPatchBaseCap, nullptr, digest);
  if (choice.Outcome != PatchChoiceOutcome::Chosen) return std::nullopt;
  return choice.Patch->PatchSize;
}

}  // namespace vx
