#pragma once
// The update manifest: the publisher's signed list of the files in the server
// folder, so the updater can decide what to fetch without a request per file
// and check every fetched byte. docs/manifest.md describes the text; in short
// (LF line ends, fields separated by one blank), format 2:
//
//   vxupdate-manifest 2
//   sequence 20250301093000
//   expires 2025-03-31T09:30:00Z
//   scope sales
//   file sales.exe 1843200 2025-03-01T09:12:33Z
//   3a7bd3e2360a3d29eea436fcfb7e44c735d117c42d1c1835420b6b9942dd4f1b file my%20file.dat 42
//   2025-02-27T17:00:05Z e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855 signature
//   MEUCIQ...==
//
// A file line may be followed by "patch PATH BASE_SHA256 PATCH_SHA256
// PATCH_SIZE" lines for the same path: each names an object that rebuilds
// the file from the older copy whose SHA-256 is BASE.
//
// A file line is the request path exactly as the updater sends it (lower
// case, percent-encoded), the size in bytes, the last-write time (UTC, whole
// seconds) and the SHA-256 of the bytes as served, which is also the name of
// the file's object below the server folder. The last line holds the base64
// of the DER ECDSA P-256 signature of every byte before it, so the list is
// one file that one rename publishes. The scope names the server folder the
// list was signed for. Format 1 has no keyword on its file lines, no scope
// and no signature line (the signature is a second file); it stays readable.
// The parser is strict: the input is hostile until its signature is checked,
// and a manifest a script got slightly wrong must be refused with a reason
// rather than half read. Every line of format 2 after the header starts with
// a keyword; a keyword this updater does not know is refused. A staged
// release adds "rollout P SALT" and "stable ..." lines (shaped as file
// lines): the stable set offered to the desks outside the share. Keys with
// roles add "root KEY SIGNATURE" lines (the chain of root rotations) and one
// "key GENERATION EXPIRES SCOPE KEY SIGNATURE" line (the delegated signing
// key); trust/key_chain.h checks their signatures.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/file_time.h"
#include "trust/p256_der.h"
#include "trust/sha256.h"

namespace vx {

inline constexpr std::string_view kManifestTag = "vxupdate-manifest";
inline constexpr int kManifestVersion = 1;
// The one-file format: scope, keyword lines, signature line last.
inline constexpr int kSignedManifestVersion = 2;
// Larger inputs are refused before any parsing; also the most a fetch of the
// manifest needs to accept.
inline constexpr std::size_t kMaxManifestBytes = 16 * 1024 * 1024;
// Without its LF. An encoded path of the longest name the settings hold
// (2,047 bytes, each percent-encoded) still fits.
inline constexpr std::size_t kMaxManifestLine = 8192;

// Format 2: a patch that rebuilds a file's bytes from an older copy of it
// (trust/patch_format.h), stored as the object named by PatchDigest. A
// desk takes the one whose Base is the SHA-256 of the copy it has.
struct ManifestPatch {
  Sha256Digest Base{};         // SHA-256 of the older copy the patch starts from
  Sha256Digest PatchDigest{};  // SHA-256 of the patch, its object's name
  std::int64_t PatchSize = 0;  // bytes of the patch object
  bool operator==(const ManifestPatch&) const = default;
};

struct ManifestEntry {
  std::string Path;        // the request path below the server folder
  std::int64_t Size = 0;   // bytes as served
  FileTime LastWrite = 0;  // UTC, whole seconds
  Sha256Digest Digest{};   // SHA-256 of the bytes as served
  // Format 2: the patches listed for this file, sorted by Base, no two alike.
  std::vector<ManifestPatch> Patches{};
  // The patch whose base has `base`, or nullptr.
  const ManifestPatch* PatchFrom(const Sha256Digest& base) const;
  bool operator==(const ManifestEntry&) const = default;
};

// A staged release (format 2, "rollout P SALT"): the share of desks, 0 to
// 100 percent, that follow the list's file lines; the others follow its
// stable lines. The salt (kRolloutSaltLength lower-case hex digits) mixes
// into each desk's bucket so that every release picks its own first desks.
inline constexpr std::size_t kRolloutSaltLength = 32;
struct ManifestRollout {
  int Percent = 100;
  std::string Salt;
  bool operator==(const ManifestRollout&) const = default;
};

// Format 2, "key GENERATION EXPIRES SCOPE KEY SIGNATURE": the root hands
// the list's signature to another key, for one scope (or "*", every
// folder) until Expires. Generations only grow: a desk that accepted one
// refuses lower ones, which revokes a leaked key without touching a desk.
inline constexpr std::string_view kAnyScope = "*";
inline constexpr std::uint64_t kMaxKeyGeneration = 999999999999999;
struct ManifestDelegation {
  std::uint64_t Generation = 0;  // 1 or more
  FileTime Expires = 0;          // UTC, whole seconds
  std::string Scope;             // a scope name, or kAnyScope
  P256PublicKey Key;             // the key that signs the list
  std::string Signature;         // the root's DER signature over DelegationSignedText
  bool operator==(const ManifestDelegation&) const = default;
};

// Format 2, "root KEY SIGNATURE": the root that signed this step hands its
// role to Key. Steps come in the order they were made, each signed by the
// root before it.
struct ManifestRootStep {
  P256PublicKey Key;
  std::string Signature;  // the previous root's DER signature over RootSignedText
  bool operator==(const ManifestRootStep&) const = default;
};

// The fixed texts the root signs, one LF-terminated line each; the tags keep
// a signature for one kind from passing for another or for a list:
//   vxupdate-key GENERATION EXPIRES SCOPE KEY_BASE64
//   vxupdate-root KEY_BASE64
std::string DelegationSignedText(const ManifestDelegation& delegation);
std::string RootSignedText(const P256PublicKey& key);
// The list lines, LF-terminated.
std::string DelegationLine(const ManifestDelegation& delegation);
std::string RootLine(const ManifestRootStep& step);

struct Manifest {
  int Format = kManifestVersion;  // 1 or 2 (kSignedManifestVersion)
  std::uint64_t Sequence = 0;     // grows with every publication
  FileTime Expires = 0;           // UTC, whole seconds
  // Format 2: the server folder the list was signed for, encoded as a
  // request path segment (ManifestScopeName). Empty in format 1.
  std::string Scope;
  // Sorted by Path (byte order), no two alike.
  std::vector<ManifestEntry> Entries;
  // Format 2 with a rollout line: the share and salt, and the files of the
  // stable set (the last full release), sorted by Path like Entries. A list
  // without a rollout line is a full release: every desk follows Entries.
  std::optional<ManifestRollout> Rollout;
  std::vector<ManifestEntry> StableEntries;
  // Format 2: the root rotations, oldest first, and the delegated key.
  std::vector<ManifestRootStep> RootSteps;
  std::optional<ManifestDelegation> Delegation;

  // The entry whose Path is `requestPath`, or nullptr.
  const ManifestEntry* Find(std::string_view requestPath) const;
  bool operator==(const Manifest&) const = default;
};

enum class ManifestError {
  None,
  TooLarge,       // more than kMaxManifestBytes
  UnknownFormat,  // not a manifest, or a version this updater does not read
  Malformed,      // a manifest of this version with a broken line
};
std::string to_string(ManifestError error);

struct ManifestParse {
  ManifestError Error = ManifestError::None;
  std::string Detail;  // e.g. "line 7: size is not a decimal number"
  Manifest Value;      // meaningful only when Ok()
  // Format 2: the DER signature the last line holds (not checked here).
  std::string Signature;
  bool Ok() const { return Error == ManifestError::None; }
};

ManifestParse ParseManifest(std::string_view text);

// The version the first line announces: 1, 2, or 0 when it is no manifest
// line of a version this updater reads. Decides whether the signature is a
// line of the text or a second file.
int ManifestFormatOf(std::string_view text);

// A format-2 text cut at its last line: the bytes the signature covers and
// the DER signature. nullopt, with `problem`, when the text does not end in
// a well-formed "signature BASE64" line.
struct SignedText {
  std::string_view Signed;
  std::string Signature;
};
std::optional<SignedText> SplitSignatureLine(std::string_view text, std::string& problem);

// The canonical text: entries sorted by path, numbers without leading zeros,
// times cut to whole seconds. The publisher tool and a shell script that
// follows docs/manifest.md write the same bytes for the same folder. Entries
// must have valid request paths and times within the range the format holds
// (ManifestTimeInRange), and a format-2 scope a valid ManifestScopeName. In
// format 2 this is the signed part: the signature line follows it
// (SignatureLine); ParseManifest of the whole checks the result.
std::string WriteManifest(const Manifest& manifest);
// "signature " + base64 of `derSignature` + LF.
std::string SignatureLine(std::string_view derSignature);

// The scope a folder name gives: its request path encoding (lower case,
// percent-encoded), so a publisher's folder name and the last segment of a
// desk's URL compare as the same bytes. Empty when `name` is empty or holds
// "/" or "\".
std::string ManifestScopeName(std::string_view name);

// The path the updater requests for a name from the settings or a file below
// the server folder: lower case (A-Z only), "\" as "/", percent-encoded.
std::string ManifestRequestPath(std::string_view name);

// "2025-03-01T09:12:33Z" <-> FileTime; years 1601 to 9999.
std::optional<FileTime> ParseManifestTime(std::string_view text);
std::string FormatManifestTime(FileTime time);  // cuts to whole seconds
bool ManifestTimeInRange(FileTime time);

}  // namespace vx
