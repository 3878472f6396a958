/*
 * Reads and writes the publisher's record as lines of words, and computes the digest by which a
 * list is recognised later. ReadRecord builds the map line by line and gives up the whole record
 * at the first bad line. WriteRecord writes each scope line ahead of its stable lines, an order
 * ReadRecord depends on, because a stable line is accepted only for a scope already read.
 */
#include "publication/publisher_record.h"

#include <algorithm>
#include <sstream>

#include "platform/server_folder.h"
#include "publication/temporary_name.h"
#include "sys/files.h"
#include "sys/number_text.h"
#include "trust/sha256.h"

namespace vx::publish {
namespace {

// Compared with the whole first line, so changing this text makes ReadRecord refuse the records
// already on disk.
constexpr char kHeader[] = "vxpublish-record 1";
constexpr std::size_t kMaxRecordBytes = 64 * 1024 * 1024;

// Splits at any run of whitespace, so scopes and paths must contain none: a path with one space
// would give a stable line seven words instead of six, and ReadRecord would call it damaged.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

std::string DefaultRecordPath(const std::string& keyPath) { return keyPath + ".state"; }

// An empty string means the hash could not be computed.
std::string ListDigestOf(const std::string& text) {
  const auto digest = Sha256Of(text);
  return digest ? DigestHex(*digest) : std::string();
}

std::optional<PublisherRecord> ReadRecord(const std::string& path, std::string& error) {
  PublisherRecord record;
  if (!FileExists(path)) return record;
  const auto text = ReadWholeFile(path);
  if (!text || text->size() > kMaxRecordBytes) {
    error = "cannot read the publisher's record " + path;
    return std::nullopt;
  }
  std::istringstream lines(*text);
  std::string line;
  if (!std::getline(lines, line) || line != kHeader) {
    error = path + " is not a publisher's record (\"" + kHeader + "\" missing)";
    return std::nullopt;
  }
  for (int number = 2; std::getline(lines, line); ++number) {
    if (line.empty()) continue;
    const auto words = Words(line);
    // Starts as false, so an unknown first word, a wrong number of words or a stable line without
    // its scope ends in the error below with no branch of its own.
    bool good = false;
    if (words.size() == 5 && words[0] == "scope") {
      const auto sequence = ParseDecimal(words[2]);
      const auto stableSequence = ParseDecimal(words[4]);
      // A second line for the same scope is refused rather than letting it replace the sequence
      // read first.
      good = sequence && stableSequence && words[3].size() == 64 && IsLowerHexText(words[3]) &&
             record.count(words[1]) == 0;
      if (good) record[words[1]] = ScopeRecord{*sequence, words[3], *stableSequence, {}};
    } else if (words.size() == 6 && words[0] == "stable" && record.count(words[1]) != 0) {
      ManifestEntry entry;
      entry.Path = words[2];
      const auto size = ParseDecimal(words[3]);
      const auto time = ParseManifestTime(words[4]);
      const auto digest =
          words[5].size() == 64 && IsLowerHexText(words[5]) ? DecodeHex(words[5]) : std::nullopt;
      // 64 hex digits decode to 32 bytes; comparing that with the size of entry.Digest is what
      // keeps the copy below within the array.
      good = size && time && digest && digest->size() == entry.Digest.size();
      if (good) {
        entry.Size = static_cast<std::int64_t>(*size);
        entry.LastWrite = *time;
        std::copy(digest->begin(), digest->end(), entry.Digest.begin());
        record[words[1]].Stable.push_back(std::move(entry));
      }
    }
    if (!good) {
      error = path + " line " + std::to_string(number) + " is damaged; restore the record from a backup";
      return std::nullopt;
    }
  }
  return record;
}

bool WriteRecord(const std::string& path, const PublisherRecord& record, std::string& error) {
  std::string text = std::string(kHeader) + "\n";
  for (const auto& [scope, entry] : record) {
    text += "scope " + scope + " " + std::to_string(entry.Sequence) + " " + entry.ListDigest + " " +
            std::to_string(entry.StableSequence) + "\n";
    for (const ManifestEntry& file : entry.Stable) {
      text += "stable " + scope + " " + file.Path + " " + std::to_string(file.Size) + " " +
              FormatManifestTime(file.LastWrite) + " " + DigestHex(file.Digest) + "\n";
    }
  }
  // The temporary lies beside the record, so the rename stays within one folder. If either step
  // fails, the old record is still there.
  const std::string temporary = TemporaryBeside(path);
  if (!WriteNewPrivateFile(temporary, text, error)) return false;
  if (MoveReplacing(temporary, path)) return true;
  DeleteFileIfPresent(temporary);
  error = "cannot put the publisher's record in place as " + path;
  return false;
}

}  // namespace vx::publish
