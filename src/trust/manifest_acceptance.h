#pragma once
// Whether a fetched manifest may be used, as one decision over facts the
// check pass gathered: the signature check of its bytes, the parse, the
// clock, and the highest sequence this application folder accepted before.
// No fallback: any verdict but Accepted means nothing from the server is
// trusted in this run.
#include <cstdint>
#include <optional>
#include <string>

#include "sys/file_time.h"
#include "trust/accepted_keys.h"
#include "trust/accepted_sequence.h"
#include "trust/ecdsa_verify.h"
#include "trust/manifest.h"

namespace vx {

enum class ManifestVerdict {
  Accepted,
  BadSignature,      // missing, malformed, or not by the configured key
  UnknownFormat,     // signed, but not a format this updater reads
  Malformed,         // signed, but broken (a publisher's script error)
  OtherScope,        // signed for another server folder, or unscoped where a scope is required
  Expired,           // its expiry has passed: a stale or withheld publication
  OlderPublication,  // a lower sequence than one accepted before: a replay
  RevokedKey,        // signed by a delegated key of a lower generation than one accepted before
};
std::string to_string(ManifestVerdict verdict);

// Desk clocks drift; a manifest stays acceptable this long past its expiry.
inline constexpr FileTime kManifestClockSkew = 5 * kTicksPerMinute;

// The lists a desk accepts: format 2 only with the scope `Name`; format 1,
// which names no scope, only when `AcceptUnscoped` (no scope was set, so
// the desk's default stands in for it).
struct DeskScope {
  std::string Name;
  bool AcceptUnscoped = true;
};

// Checked in this order: signature, format, scope (the list's, then its key
// line's), expiry (the list's, then its key line's), generation, sequence.
// An equal sequence or generation is accepted (the same publication is read
// on every start). `highestGeneration` 0: no delegated key accepted yet.
ManifestVerdict JudgeManifest(SignatureCheck signature, const ManifestParse& parsed, const DeskScope& scope,
                              FileTime nowUtc, std::optional<std::uint64_t> highestAccepted,
                              std::uint64_t highestGeneration = 0);

// The same, against what this folder keeps of the lists it accepted. A
// record that cannot be read (damaged, a folder in its place) refuses every
// list as an older publication until an administrator repairs it: taking it
// for "nothing accepted yet" would switch the replay guard off, and a record
// that cannot be replaced would keep it off for good.
ManifestVerdict JudgeManifest(SignatureCheck signature, const ManifestParse& parsed, const DeskScope& scope,
                              FileTime nowUtc, const StoredSequence& accepted);
// And against the desk's key record: one that cannot be read refuses every
// list as signed by a revoked key, for the same reason.
ManifestVerdict JudgeManifest(SignatureCheck signature, const ManifestParse& parsed, const DeskScope& scope,
                              FileTime nowUtc, const StoredSequence& accepted, const StoredKeys& keys,
                              std::uint64_t highestGeneration);

}  // namespace vx
