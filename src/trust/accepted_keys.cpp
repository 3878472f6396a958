/*
 * Reads, checks and writes the key record, a text of exactly four lines. ReadAcceptedKeys turns
 * the file into a state and, through ParseAcceptedKeys, a value; StoredKeys::For then picks the
 * keys that hold for the settings' key. WriteAcceptedKeys goes the other way through
 * FormatAcceptedKeys, whose line order and spacing must stay in step with the parser.
 */
#include "trust/accepted_keys.h"

#include "sys/base64.h"
#include "sys/files.h"
#include "sys/number_text.h"

namespace vx {
namespace {

constexpr std::string_view kHeader = "vxupdate-accepted-keys 1\n";
constexpr std::uint64_t kMaxGeneration = 999999999999999;

// The value of the line "`name` VALUE\n" at `at`, moving past it.
std::optional<std::string_view> TakeLine(std::string_view bytes, std::size_t& at, std::string_view name) {
  const std::size_t end = bytes.find('\n', at);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view line = bytes.substr(at, end - at);
  // The size test comes first so that `line[name.size()]` exists. On a mismatch `at` stays where
  // it was.
  if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ' ')
    return std::nullopt;
  at = end + 1;
  return line.substr(name.size() + 1);
}

std::string KeyText(const P256PublicKey& key) { return EncodeBase64(EncodeP256PublicKeyInfo(key)); }

}  // namespace

std::string AcceptedKeysPath(const std::string& appDir) {
  return appDir + "Update\\" + kAcceptedKeysFileName;
}

AcceptedKeys StoredKeys::For(const P256PublicKey& pinned) const {
  // A Corrupt record also falls through to the settings' key at generation 0, so the caller must
  // look at Kind first to refuse it.
  if (Kind == State::Valid && Value.Pinned == pinned) return Value;
  return {pinned, pinned, 0};
}

std::optional<AcceptedKeys> ParseAcceptedKeys(std::string_view bytes) {
  if (bytes.substr(0, kHeader.size()) != kHeader) return std::nullopt;
  std::size_t at = kHeader.size();
  // Each line is read only when the one before it was found, which fixes their order; bytes left
  // after the third refuse the whole text.
  const auto pinned = TakeLine(bytes, at, "pinned");
  const auto root = pinned ? TakeLine(bytes, at, "root") : std::nullopt;
  const auto generation = root ? TakeLine(bytes, at, "generation") : std::nullopt;
  if (!generation || at != bytes.size()) return std::nullopt;
  // One spelling for each value: "0" passes, "02" does not.
  if (generation->size() > 1 && (*generation)[0] == '0') return std::nullopt;
  const auto number = ParseDecimal(*generation, kMaxGeneration);
  const auto pinnedKey = ParseP256PublicKeyBase64(*pinned);
  const auto rootKey = ParseP256PublicKeyBase64(*root);
  if (!number || !pinnedKey.Ok() || !rootKey.Ok()) return std::nullopt;
  return AcceptedKeys{pinnedKey.Value(), rootKey.Value(), *number};
}

std::string FormatAcceptedKeys(const AcceptedKeys& keys) {
  return std::string(kHeader) + "pinned " + KeyText(keys.Pinned) + "\nroot " + KeyText(keys.Root) +
         "\ngeneration " + std::to_string(keys.Generation) + "\n";
}

StoredKeys ReadAcceptedKeys(const std::string& path) {
  StoredKeys stored;
  if (!FileExists(path)) {
    // A folder of that name is no record: report it rather than forget.
    stored.Kind = FolderExists(path) ? StoredKeys::State::Corrupt : StoredKeys::State::Missing;
    return stored;
  }
  const auto bytes = ReadWholeFile(path);
  const auto value = bytes ? ParseAcceptedKeys(*bytes) : std::nullopt;
  // An unreadable file and a malformed one end alike as Corrupt, never as Missing.
  if (!value) {
    stored.Kind = StoredKeys::State::Corrupt;
    return stored;
  }
  stored.Kind = StoredKeys::State::Valid;
  stored.Value = *value;
  return stored;
}

bool WriteAcceptedKeys(const std::string& path, const AcceptedKeys& keys) {
  const std::string temporary = path + ".tmp";
  if (!WriteWholeFile(temporary, FormatAcceptedKeys(keys))) {
    // A failed write may leave part of a file behind; the record at `path` is still untouched
    // here.
    DeleteFileAt(temporary);
    return false;
  }
  return PutFileInPlace(temporary, path);
}

}  // namespace vx
