/*
 * Stores and reloads the last list together with the validators of its reply. WriteKeptList hashes
 * the list and writes it first, then a small text file naming that hash; ReadKeptList goes the
 * other way, reading the validators first and returning the list only when its bytes still hash to
 * the recorded value. Both files are read under a size cap, and a failed write removes the pair.
 */
#include "trust/kept_list.h"

#include <vector>

#include "sys/capped_read.h"
#include "sys/files.h"
#include "sys/number_text.h"
#include "trust/manifest.h"
#include "trust/sha256.h"

namespace vx {
namespace {

constexpr std::string_view kTag = "vxupdate-kept-list 1\n";
constexpr std::string_view kDigestKey = "sha256 ";
constexpr std::string_view kETagKey = "etag ";
constexpr std::string_view kLastModifiedKey = "last-modified ";
// Four lines of at most a key and kMaxValidatorBytes each.
constexpr std::uint64_t kMaxValidatorsFileBytes = 4 * (net::kMaxValidatorBytes + 32);

std::string StagingPath(const std::string& appDir, const char* name) { return appDir + "Update\\" + name; }

bool IsLowerHex(std::string_view digits) { return digits.size() == 64 && IsLowerHexText(digits); }

std::optional<std::string> ReadCapped(const std::string& path, std::uint64_t cap) {
  std::vector<char> bytes;
  if (ReadFileWithin(path, cap, bytes) != CappedRead::Read) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

bool ReplaceFile(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".tmp";
  if (!WriteWholeFile(temporary, bytes)) {
    // The half-written temporary is removed and `path` stays untouched, since it is replaced only
    // after the whole content has been written.
    DeleteFileAt(temporary);
    return false;
  }
  return PutFileInPlace(temporary, path);
}

}  // namespace

std::string KeptListPath(const std::string& appDir) { return StagingPath(appDir, kKeptListFileName); }
std::string KeptValidatorsPath(const std::string& appDir) {
  return StagingPath(appDir, kKeptValidatorsFileName);
}

std::string FormatKeptValidators(std::string_view digestHex, const net::Validators& validators) {
  std::string text(kTag);
  text += std::string(kDigestKey) + std::string(digestHex) + "\n";
  if (!validators.ETag.empty()) text += std::string(kETagKey) + validators.ETag + "\n";
  if (!validators.LastModified.empty())
    text += std::string(kLastModifiedKey) + validators.LastModified + "\n";
  return text;
}

std::optional<KeptValidators> ParseKeptValidators(std::string_view bytes) {
  if (bytes.substr(0, kTag.size()) != kTag) return std::nullopt;
  bytes.remove_prefix(kTag.size());
  KeptValidators kept;
  bool digestSeen = false;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end + 1);
    auto take = [&line](std::string_view key, std::string& into) {
      // Once a field holds text, a second line with the same key is refused instead of overwriting
      // it.
      if (line.substr(0, key.size()) != key || !into.empty()) return false;
      into = std::string(line.substr(key.size()));
      return true;
    };
    // The digest line must come first; the two validator lines may follow in either order. A
    // second digest line falls through to the refusal below.
    if (!digestSeen && take(kDigestKey, kept.DigestHex)) {
      digestSeen = true;
      if (!IsLowerHex(kept.DigestHex)) return std::nullopt;
    } else if (!digestSeen || !(take(kETagKey, kept.Validators.ETag) ||
                                take(kLastModifiedKey, kept.Validators.LastModified))) {
      return std::nullopt;
    }
  }
  // Both values must pass through SendablePart unchanged, so a file with one fit and one unfit
  // validator is refused whole rather than trimmed.
  const net::Validators sendable = net::SendablePart(kept.Validators);
  if (!digestSeen || !sendable.Any() || sendable.ETag != kept.Validators.ETag ||
      sendable.LastModified != kept.Validators.LastModified)
    return std::nullopt;
  return kept;
}

std::optional<KeptList> ReadKeptList(const std::string& appDir) {
  const auto validatorsText = ReadCapped(KeptValidatorsPath(appDir), kMaxValidatorsFileBytes);
  if (!validatorsText) return std::nullopt;
  const auto validators = ParseKeptValidators(*validatorsText);
  if (!validators) return std::nullopt;
  auto bytes = ReadCapped(KeptListPath(appDir), kMaxManifestBytes);
  if (!bytes) return std::nullopt;
  const auto digest = Sha256Of(*bytes);
  if (!digest || DigestHex(*digest) != validators->DigestHex) return std::nullopt;
  return KeptList{std::move(*bytes), validators->Validators};
}

bool WriteKeptList(const std::string& appDir, const KeptList& kept) {
  const net::Validators sendable = net::SendablePart(kept.Validators);
  const auto digest = Sha256Of(kept.Bytes);
  // The old pair goes as well, so validators of an earlier reply do not outlive the list that came
  // after it.
  if (!sendable.Any() || !digest) {
    ForgetKeptList(appDir);
    return false;
  }
  if (!ReplaceFile(KeptListPath(appDir), kept.Bytes) ||
      !ReplaceFile(KeptValidatorsPath(appDir), FormatKeptValidators(DigestHex(*digest), sendable))) {
    ForgetKeptList(appDir);
    return false;
  }
  return true;
}

void ForgetKeptList(const std::string& appDir) {
  // ReadKeptList needs both files, so stopping between the two deletions still leaves nothing that
  // reads as a kept list.
  DeleteFileAt(KeptValidatorsPath(appDir));
  DeleteFileAt(KeptListPath(appDir));
}

}  // namespace vx
