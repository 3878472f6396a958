/*
 * Turns a list into signed text, picks the sequence it goes out under and puts it on disk.
 * SignChecked does all its checks in memory; its text then goes to KeepAndPutInPlace, which stores
 * the kept copy and the current list through ReplaceAtomically. KeptPublicationFiles later finds
 * those kept copies again by name. Nothing is remembered between calls except what is in the
 * folder.
 */
#include "publication/publication_folder.h"

#include <vector>

#include "publication/temporary_name.h"
#include "sys/number_text.h"
#include "trust/ecdsa_verify.h"

namespace vx::publish {

std::map<std::uint64_t, std::string> KeptPublicationFiles(const FolderHandle& folder) {
  std::map<std::uint64_t, std::string> kept;
  std::string error;
  // A publications folder that is absent, cannot be opened or cannot be listed gives an empty map,
  // and the error text is dropped.
  if (!folder.Look(kPublicationsFolder)) return kept;
  const auto publications = folder.Folder(kPublicationsFolder, false, error);
  std::vector<FolderEntry> entries;
  if (!publications || !publications->Entries(entries, error)) return kept;
  const std::string suffix = kPublicationSuffix;
  for (const FolderEntry& entry : entries) {
    const std::string& name = entry.Name;
    if (entry.Facts.Kind == EntryKind::Folder) continue;
    // The size test comes first so that the subtraction in compare cannot wrap below zero; it also
    // drops a name that is the suffix alone.
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string digits = name.substr(0, name.size() - suffix.size());
    const auto sequence = ParseDecimal(digits);
    // Only the spelling std::to_string gives is taken: digits "007" parse to 7, which prints as
    // "7", so the name is passed over and no two names can claim one sequence.
    if (sequence && std::to_string(*sequence) == digits) kept[*sequence] = name;
  }
  return kept;
}

bool ReplaceAtomically(const FolderHandle& folder, const std::string& name, const std::string& bytes,
                       std::ostream& err) {
  std::string error;
  if (ReplaceHeldFile(folder, name, TemporaryBeside(name), bytes, error)) return true;
  err << "vxpublish: cannot write " << folder.Path() << "/" << name << ": " << error << "\n";
  return false;
}

std::optional<std::string> SignChecked(const Manifest& list, const SigningKey& key, std::ostream& err) {
  const std::string body = WriteManifest(list);
  std::string error;
  const auto signature = key.Sign(body, error);
  if (!signature) {
    err << "vxpublish: " << error << "\n";
    return std::nullopt;
  }
  std::string text = body + SignatureLine(*signature);
  const ManifestParse check = ParseManifest(text);
  if (!check.Ok()) {
    err << "vxpublish: the manifest would not be accepted: " << check.Detail << "; nothing written\n";
    return std::nullopt;
  }
  if (WriteManifest(check.Value) != body) {
    err << "vxpublish: the manifest does not read back as the list signed; nothing written\n";
    return std::nullopt;
  }
  // The signature checked is the one parsed back out of the text, not the one Sign returned, so a
  // fault in writing or reading the signature line is caught too.
  if (VerifyEcdsaP256Sha256(key.Public(), check.Signature, body) != SignatureCheck::Valid) {
    err << "vxpublish: the signature does not verify with the key's own public point (a damaged key file?)\n";
    return std::nullopt;
  }
  return text;
}

std::optional<std::string> KeepAndPutInPlace(const FolderHandle& folder, const std::string& manifestName,
                                             std::uint64_t sequence, const std::string& text,
                                             std::ostream& err) {
  std::string error;
  const auto publications = folder.Folder(kPublicationsFolder, true, error);
  if (!publications) {
    err << "vxpublish: " << error << "\n";
    return std::nullopt;
  }
  const std::string keptName = std::to_string(sequence) + kPublicationSuffix;
  // The kept copy goes first, and || stops at a failure, so the current list is replaced only once
  // its kept copy exists. If the second write fails, the kept copy stays although that list never
  // became current.
  if (!ReplaceAtomically(*publications, keptName, text, err) ||
      !ReplaceAtomically(folder, manifestName, text, err))
    return std::nullopt;
  return publications->Path() + "/" + keptName;
}

std::uint64_t SequenceFromTime(FileTime nowUtc) {
  const CivilTime c = FileTimeToCivil(nowUtc);
  // Each factor of 100 makes room for two decimal digits: 2024-03-05 07:08:09 becomes 202403, then
  // 20240305, and at the end 20240305070809.
  return ((((static_cast<std::uint64_t>(c.Year) * 100 + c.Month) * 100 + c.Day) * 100 + c.Hour) * 100 +
          c.Minute) *
             100 +
         c.Second;
}

std::uint64_t DefaultSequence(FileTime nowUtc, std::optional<std::uint64_t> previous) {
  const std::uint64_t fromTime = SequenceFromTime(nowUtc);
  // With 20240305070809 already published, a second run in that same second gets 20240305070810.
  // UINT64_MAX is left out because adding one would wrap to 0.
  if (previous && *previous >= fromTime && *previous < UINT64_MAX) return *previous + 1;
  return fromTime;
}

}  // namespace vx::publish
