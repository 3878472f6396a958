/*
 * Opens the process-wide log on a file in a temporary folder and reads it back as bytes, lines,
 * split fields or the messages of one area. Messages builds on Lines, and Lines on Bytes, which
 * closes the log before reading. Run the code under test to its end before the first of these
 * calls.
 */
#include "support/captured_log.h"

#include <algorithm>

#include "sys/files.h"

namespace vx::test {

// Only CR LF ends a line; a lone LF stays inside its line. "a\r\n\r\nb" gives "a", "" and "b", and
// a final CR LF adds no empty line.
std::vector<std::string> SplitLogFile(const std::string& bytes) {
  std::string_view rest = bytes;
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  std::vector<std::string> lines;
  while (!rest.empty()) {
    const auto end = rest.find("\r\n");
    if (end == std::string_view::npos) {
      lines.emplace_back(rest);  // an unfinished last line shows as it is
      break;
    }
    lines.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end + 2);
  }
  return lines;
}

LogLine ParseLogLine(const std::string& line) {
  // Time (30 bytes), blank, severity (5), blank, area padded to 7, blank.
  constexpr std::size_t kTime = 30, kSeverity = 5, kArea = 7;
  // The shortest line that parses has 30 + 5 + 7 + 3 blanks = 45 bytes.
  if (line.size() < kTime + kSeverity + kArea + 3) return {"", "", "", line};
  auto trim = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  const std::size_t areaStart = kTime + 1 + kSeverity + 1;
  const std::size_t areaEnd = line.find(' ', areaStart);
  if (areaEnd == std::string::npos) return {"", "", "", line};
  // The area starts at byte 37. "net" is padded to 7, so its message starts at 37 + 7 + 1 = 45; an
  // area of 9 letters pushes it to 47.
  const std::size_t messageStart = areaStart + std::max(areaEnd - areaStart, kArea) + 1;
  // A start equal to the size is allowed and gives an empty message.
  if (messageStart > line.size()) return {"", "", "", line};
  return {line.substr(0, kTime), trim(line.substr(kTime + 1, kSeverity)),
          line.substr(areaStart, areaEnd - areaStart), line.substr(messageStart)};
}

// path_ is built from folder_, so folder_ must stay declared before it.
CapturedLog::CapturedLog(LogLevel level) : path_(folder_ / "VxTest.log") { ProcessLog().Open(path_, level); }

// Runs before folder_ is destroyed, so the log is closed by the time its folder is removed.
CapturedLog::~CapturedLog() { ProcessLog().Close(); }

std::string CapturedLog::Bytes() {
  ProcessLog().Close();
  return ReadWholeFile(path_).value_or("");
}

std::vector<LogLine> CapturedLog::Lines() {
  std::vector<LogLine> lines;
  for (const std::string& line : SplitLogFile(Bytes())) {
    if (!line.empty()) lines.push_back(ParseLogLine(line));
  }
  return lines;
}

std::vector<std::string> CapturedLog::Messages(std::string_view area) {
  std::vector<std::string> messages;
  for (const LogLine& line : Lines()) {
    if (line.Area == area) messages.push_back(line.Message);
  }
  return messages;
}

}  // namespace vx::test
