/*
 * Turns one day's proxy detection result into a short text file and back. Writing formats the
 * memory, and a server list is parsed again before it is returned; the text then goes to a
 * temporary file that is put in place. Reading caps the size, parses strictly and takes only a
 * memory dated today. A failure yields nullopt, an empty string or false, never a partly filled
 * memory.
 */
#include "net/detected_proxy_memory.h"

#include <cstdio>
#include <vector>

#include "net/pac_answer.h"
#include "sys/capped_read.h"
#include "sys/files.h"
#include "sys/local_time.h"

namespace vx::net {
namespace {

constexpr std::string_view kHeader = "vxupdate-proxy 1";
// Far above the servers of one desk (the server, its mirrors); a longer
// list is not kept rather than cut.
constexpr std::size_t kMaxServers = 16;
constexpr std::size_t kMaxAnswerBytes = 512;

// Checks the shape only: 20269999 passes here, but ReadDetectedProxies turns it down because it
// cannot equal today's date.
bool IsDay(std::string_view text) {
  if (text.size() != 8) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// "http://" or "https://", then a host and port as URLs give them: letters,
// digits, '.', '-', ':' and the brackets of an IPv6 literal.
bool IsServer(std::string_view text) {
  std::string_view rest;
  if (text.substr(0, 7) == "http://") {
    rest = text.substr(7);
  } else if (text.substr(0, 8) == "https://") {
    rest = text.substr(8);
  } else {
    return false;
  }
  if (rest.empty() || rest.size() > 300) return false;
  for (char c : rest) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == ':' || c == '[' || c == ']';
    if (!ok) return false;
  }
  return true;
}

bool IsAnswer(std::string_view text) {
  if (text.empty() || text.size() > kMaxAnswerBytes) return false;
  for (char c : text) {
    // Refuses line feeds, which would split an answer over two lines of the file. Bytes above 0x7F
    // fail whether char is signed (negative) or unsigned.
    if (c < 0x20 || c > 0x7E) return false;
  }
  return text == "DIRECT" || ParsePacAnswer(text).has_value();
}

}  // namespace

std::optional<DetectedProxies> ParseDetectedProxies(std::string_view bytes) {
  // The final line feed is required so that find in the loop below cannot return npos, whose end +
  // 1 would wrap to 0.
  if (bytes.size() > kMaxDetectedProxyBytes || bytes.empty() || bytes.back() != '\n') return std::nullopt;
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find('\n', start);
    lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  if (lines.size() < 3 || lines[0] != kHeader || lines[1].substr(0, 4) != "day ") return std::nullopt;
  DetectedProxies memory;
  memory.Day = std::string(lines[1].substr(4));
  if (!IsDay(memory.Day)) return std::nullopt;
  if (lines.size() == 3 && lines[2] == "none") {
    memory.NoScript = true;
    return memory;
  }
  // At least three lines are certain here, so the subtraction cannot wrap; 18 lines are the most
  // accepted.
  if (lines.size() - 2 > kMaxServers) return std::nullopt;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line.substr(0, 7) != "server ") return std::nullopt;
    const std::size_t blank = line.find(' ', 7);
    if (blank == std::string_view::npos) return std::nullopt;
    const std::string_view server = line.substr(7, blank - 7);
    const std::string_view answer = line.substr(blank + 1);
    if (!IsServer(server) || !IsAnswer(answer)) return std::nullopt;
    // A server listed twice makes the whole memory invalid, rather than one answer winning.
    if (!memory.Answers.emplace(server, answer).second) return std::nullopt;
  }
  return memory;
}

std::string FormatDetectedProxies(const DetectedProxies& memory) {
  std::string text = std::string(kHeader) + "\nday " + memory.Day + "\n";
  if (memory.NoScript) return text + "none\n";
  // A memory with neither NoScript nor answers has no third line to write, and the parser requires
  // one.
  if (memory.Answers.empty() || memory.Answers.size() > kMaxServers) return {};
  for (const auto& [server, answer] : memory.Answers) text += "server " + server + " " + answer + "\n";
  // What would not read back is not written.
  if (!ParseDetectedProxies(text)) return {};
  return text;
}

std::string TodayForProxyMemory() {
  const CivilTime now = UtcToLocal(NowUtc());
  char day[16];
  std::snprintf(day, sizeof day, "%04d%02d%02d", now.Year, now.Month, now.Day);
  return day;
}

std::optional<DetectedProxies> ReadDetectedProxies(const std::string& path) {
  std::vector<char> bytes;
  if (ReadFileWithin(path, kMaxDetectedProxyBytes, bytes) != CappedRead::Read) return std::nullopt;
  std::optional<DetectedProxies> memory = ParseDetectedProxies(std::string_view(bytes.data(), bytes.size()));
  // A file dated 20261218 is refused from local midnight on, however recently it was written.
  if (!memory || memory->Day != TodayForProxyMemory()) return std::nullopt;
  return memory;
}

bool WriteDetectedProxies(const std::string& path, const DetectedProxies& memory) {
  const std::string text = FormatDetectedProxies(memory);
  if (text.empty()) return false;
  const std::string temporary = path + ".tmp";
  if (!WriteWholeFile(temporary, text)) {
    DeleteFileAt(temporary);
    return false;
  }
  // Until this step the file at path is untouched, so a failed write leaves the earlier memory as
  // it was.
  return PutFileInPlace(temporary, path);
}

void ForgetDetectedProxies(const std::string& path) { DeleteFileIfPresent(path); }

}  // namespace vx::net
