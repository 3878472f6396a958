/*
 * Turns the text of TNSNames.ora into lines and back, finds an alias entry by how a line starts,
 * and builds the lines of a new one. The kind of line end is not remembered, so text that is split
 * and joined again has CR LF throughout.
 */
#include "finish/tns_names_text.h"

#include <algorithm>
#include <cstddef>

#include "sys/text_rules.h"

namespace vx {
namespace {

bool EndsName(char c) { return c == ' ' || c == '\t' || c == '=' || c == ',' || c == '.'; }

}  // namespace

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c != '\r' && c != '\n') {
      ++pos;
      continue;
    }
    lines.emplace_back(text.substr(start, pos - start));
    // A CR LF pair is one line end: "a\r\n\r\nb" gives "a", "" and "b". Stepping over the CR alone
    // would add an empty line for the LF.
    pos += (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
    start = pos;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

bool IsEntryLineFor(std::string_view line, std::string_view alias) {
  // Without the first test an empty alias would match an empty line; the second keeps line[i] in
  // range below.
  if (alias.empty() || line.size() < alias.size()) return false;
  for (std::size_t i = 0; i < alias.size(); ++i) {
    if (AsciiLower(line[i]) != AsciiLower(alias[i])) return false;
  }
  // Alias "ORA" matches "ora.world =" but not "ORA2 =".
  return line.size() == alias.size() || EndsName(line[alias.size()]);
}

bool HasEntryFor(const std::vector<std::string>& lines, std::string_view alias) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return IsEntryLineFor(line, alias); });
}

std::vector<std::string> TnsEntryLines(const std::string& alias, const std::string& host,
                                       const std::string& port, const std::string& sid) {
  return {
      "",
      alias + " =",
      "  (DESCRIPTION =",
      "    (ADDRESS_LIST = (ADDRESS = (PROTOCOL = TCP)(HOST = " + host + ")(PORT = " + port + ")))",
      "    (CONNECT_DATA = (SID = " + sid + "))",
      "  )",
      "",
  };
}

}  // namespace vx
