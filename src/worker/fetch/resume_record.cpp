#include "worker/fetch/resume_record.h"

#include "trust/sha256.h"

namespace vx {
namespace {

constexpr char kHeader[] = "VxUpdate resume";
constexpr std::string_view kLineEnd = "\r\n";

// The three lines that name the object, each with its line end.
std::string ObjectLines(const ManifestEntry& line) {
  return std::string(kHeader) + "\r\n" + DigestHex(line.Digest) + "\r\n" + std::to_string(line.Size) + "\r\n";
}

}  // namespace

std::string ResumeRecordText(const ManifestEntry& line, std::string_view validator) {
  return ObjectLines(line) + std::string(validator) + "\r\n";
}

std::optional<std::string> RecordedValidator(std::string_view text, const ManifestEntry& line) {
  if (text.size() > kMaxResumeRecordBytes) return std::nullopt;
  const std::string object = ObjectLines(line);
  if (text.size() < object.size() + kLineEnd.size() || text.substr(0, object.size()) != object ||
      text.substr(text.size() - kLineEnd.size()) != kLineEnd)
    return std::nullopt;
  // A sendable validator holds no CR or LF: it is the fourth line whole.
  const std::string_view validator =
      text.substr(object.size(), text.size() - object.size() - kLineEnd.size());
  if (!net::IsSendableValidator(validator)) return std::nullopt;
  return std::string(validator);
}

}  // namespace vx
