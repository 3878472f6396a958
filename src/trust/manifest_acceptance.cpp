/*
 * Turns the facts gathered about a fetched manifest into one verdict, and gives each verdict a
 * short text. The first JudgeManifest holds the ordered checks, and the first one that fails
 * decides. The other two translate stored records into its plain arguments, then overturn an
 * acceptance when a record is corrupt. Nothing here reads a clock or writes a record, so the
 * result depends on the arguments alone.
 */
#include "trust/manifest_acceptance.h"

namespace vx {

std::string to_string(ManifestVerdict verdict) {
  switch (verdict) {
    case ManifestVerdict::Accepted:
      return "accepted";
    case ManifestVerdict::BadSignature:
      return "signature not valid";
    case ManifestVerdict::UnknownFormat:
      return "unknown manifest format";
    case ManifestVerdict::Malformed:
      return "malformed manifest";
    case ManifestVerdict::Expired:
      return "manifest expired";
    case ManifestVerdict::OlderPublication:
      return "older publication than one accepted before";
    case ManifestVerdict::OtherScope:
      return "list of another server folder";
    case ManifestVerdict::RevokedKey:
      return "signing key revoked";
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return "unknown verdict";
}

ManifestVerdict JudgeManifest(SignatureCheck signature, const ManifestParse& parsed, const DeskScope& scope,
                              FileTime nowUtc, std::optional<std::uint64_t> highestAccepted,
                              std::uint64_t highestGeneration) {
  // Comes first because no parsed field deserves belief until the signature holds; a list that is
  // also malformed still reports the signature.
  if (signature != SignatureCheck::Valid) return ManifestVerdict::BadSignature;
  // Past this switch the parse succeeded, which is what makes parsed.Value meaningful for the
  // checks below.
  switch (parsed.Error) {
    case ManifestError::None:
      break;
    case ManifestError::UnknownFormat:
      return ManifestVerdict::UnknownFormat;
    case ManifestError::TooLarge:
    case ManifestError::Malformed:
      return ManifestVerdict::Malformed;
  }
  const bool scoped = parsed.Value.Format == kSignedManifestVersion;
  // Format 2 compares scope bytes exactly, so "sales" does not match "Sales"; format 1 depends on
  // the flag alone.
  if (scoped ? parsed.Value.Scope != scope.Name : !scope.AcceptUnscoped) return ManifestVerdict::OtherScope;
  const std::optional<ManifestDelegation>& delegation = parsed.Value.Delegation;
  // The key line names the folders the root let the key sign for; the list's
  // own scope was checked against the desk's just above.
  if (delegation && delegation->Scope != kAnyScope && delegation->Scope != parsed.Value.Scope)
    return ManifestVerdict::OtherScope;
  // The limit itself still passes: a list expiring at 09:30:00 is accepted up to and including
  // 09:35:00.
  if (nowUtc > parsed.Value.Expires + kManifestClockSkew) return ManifestVerdict::Expired;
  if (delegation && nowUtc > delegation->Expires + kManifestClockSkew) return ManifestVerdict::Expired;
  if (delegation && delegation->Generation < highestGeneration) return ManifestVerdict::RevokedKey;
  // With 20250301093000 stored, 20250301092959 is refused and the same number passes; nullopt
  // skips the comparison.
  if (highestAccepted && parsed.Value.Sequence < *highestAccepted) return ManifestVerdict::OlderPublication;
  return ManifestVerdict::Accepted;
}

ManifestVerdict JudgeManifest(SignatureCheck signature, const ManifestParse& parsed, const DeskScope& scope,
                              FileTime nowUtc, const StoredSequence& accepted) {
  const bool valid = accepted.Kind == StoredSequence::State::Valid;
  // Leaves the generation at its default 0, which no unsigned generation is below, so this
  // overload never answers RevokedKey.
  const ManifestVerdict verdict = JudgeManifest(
      signature, parsed, scope, nowUtc, valid ? std::optional<std::uint64_t>(accepted.Value) : std::nullopt);
  // Only an acceptance is overturned, so a more specific refusal such as Expired keeps its own
  // reason.
  if (verdict == ManifestVerdict::Accepted && accepted.Kind == StoredSequence::State::Corrupt)
    return ManifestVerdict::OlderPublication;
  return verdict;
}

ManifestVerdict JudgeManifest(SignatureCheck signature, const ManifestParse& parsed, const DeskScope& scope,
                              FileTime nowUtc, const StoredSequence& accepted, const StoredKeys& keys,
                              std::uint64_t highestGeneration) {
  const bool valid = accepted.Kind == StoredSequence::State::Valid;
  ManifestVerdict verdict =
      JudgeManifest(signature, parsed, scope, nowUtc,
                    valid ? std::optional<std::uint64_t>(accepted.Value) : std::nullopt, highestGeneration);
  // Tested before the sequence record: when both are corrupt the verdict becomes RevokedKey, and
  // the next test then no longer applies.
  if (verdict == ManifestVerdict::Accepted && keys.Kind == StoredKeys::State::Corrupt)
    verdict = ManifestVerdict::RevokedKey;
  if (verdict == ManifestVerdict::Accepted && accepted.Kind == StoredSequence::State::Corrupt)
    verdict = ManifestVerdict::OlderPublication;
  return verdict;
}

}  // namespace vx
