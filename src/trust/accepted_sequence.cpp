/*
 * Keeps one number in a one-line file. ReadAcceptedSequence reports Missing, Valid or Corrupt, and
 * the number comes from ParseAcceptedSequence only when the whole text fits the format.
 * WriteAcceptedSequence stores whatever number it is given, without comparing it with the old one,
 * so keeping the highest is up to the caller.
 */
#include "trust/accepted_sequence.h"

#include "sys/files.h"
#include "sys/number_text.h"

namespace vx {
namespace {

constexpr std::string_view kTag = "vxupdate-accepted-sequence ";

}  // namespace

std::string AcceptedSequencePath(const std::string& appDir) {
  return appDir + "Update\\" + kAcceptedSequenceFileName;
}

std::optional<std::uint64_t> ParseAcceptedSequence(std::string_view bytes) {
  if (bytes.substr(0, kTag.size()) != kTag || bytes.empty() || bytes.back() != '\n') return std::nullopt;
  // The tag ends in a space, so a text that also ends in a line feed is at least one byte longer
  // and the subtraction cannot wrap. With "42" the text has 30 bytes: 30 - 27 - 1 leaves 2 digits.
  const std::string_view digits = bytes.substr(kTag.size(), bytes.size() - kTag.size() - 1);
  // One spelling for each value: no leading zeros.
  if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
  return ParseDecimal(digits);
}

std::string FormatAcceptedSequence(std::uint64_t sequence) {
  return std::string(kTag) + std::to_string(sequence) + "\n";
}

StoredSequence ReadAcceptedSequence(const std::string& path) {
  StoredSequence stored;
  if (!FileExists(path)) {
    // A folder of that name is no record: report it rather than accept all.
    stored.Kind = FolderExists(path) ? StoredSequence::State::Corrupt : StoredSequence::State::Missing;
    return stored;
  }
  const auto bytes = ReadWholeFile(path);
  const auto value = bytes ? ParseAcceptedSequence(*bytes) : std::nullopt;
  if (!value) {
    stored.Kind = StoredSequence::State::Corrupt;
    return stored;
  }
  stored.Kind = StoredSequence::State::Valid;
  stored.Value = *value;
  return stored;
}

bool WriteAcceptedSequence(const std::string& path, std::uint64_t sequence) {
  const std::string temporary = path + ".tmp";
  if (!WriteWholeFile(temporary, FormatAcceptedSequence(sequence))) {
    // Removes what a failed write left; the old record still stands.
    DeleteFileAt(temporary);
    return false;
  }
  return PutFileInPlace(temporary, path);
}

}  // namespace vx
