/*
 * Turns the bytes of the alias file into lines, looks for an alias among them, and builds the
 * lines of a new entry and the text to write back. ReadAliasFileText picks the encoding and leaves
 * the cutting to SplitLines; HasEntryFor then tests the lines through IsEntryLineFor. Narrowed
 * UTF-16 has lost its other characters, so WriteAliasFileText cannot give back such a file. No
 * state is kept between calls.
 */
#include "alias/tns_names_text.h"

#include <algorithm>
#include <cstddef>

#include "sys/text_rules.h"

namespace vx {
namespace {

bool EndsName(char c) { return c == ' ' || c == '\t' || c == '=' || c == ',' || c == '.'; }

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Code units to bytes for matching: ASCII kept, everything else "?".
std::string NarrowUtf16(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size() / 2);
  // The bound i + 1 drops an odd last byte instead of reading past the end. In little-endian input
  // 41 00 gives 0x0041, "A", while 00 AC gives 0xAC00, "?".
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    const unsigned unit = bigEndian ? (first << 8) | second : (second << 8) | first;
    out += unit < 0x80 ? static_cast<char>(unit) : '?';
  }
  return out;
}

}  // namespace

AliasFileText ReadAliasFileText(std::string_view bytes) {
  AliasFileText text;
  if (bytes.substr(0, 3) == kUtf8Mark) {
    text.Mark = kUtf8Mark;
    text.Lines = SplitLines(bytes.substr(3));
    return text;
  }
  const bool littleMark = bytes.substr(0, 2) == "\xFF\xFE";
  const bool bigMark = bytes.substr(0, 2) == "\xFE\xFF";
  // Without a mark bigMark is false, so such text is read low byte first.
  if (littleMark || bigMark || bytes.find('\0') != std::string_view::npos) {
    text.Utf16 = true;
    text.Lines = SplitLines(NarrowUtf16(littleMark || bigMark ? bytes.substr(2) : bytes, bigMark));
    return text;
  }
  text.Lines = SplitLines(bytes);
  return text;
}

std::string WriteAliasFileText(const AliasFileText& text) { return text.Mark + JoinLines(text.Lines); }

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
    // CR LF is stepped over as one line end; taken singly it would add an empty line. "a\r\n\nb"
    // gives "a", "" and "b".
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
  if (alias.empty() || line.size() < alias.size()) return false;
  for (std::size_t i = 0; i < alias.size(); ++i) {
    if (AsciiLower(line[i]) != AsciiLower(alias[i])) return false;
  }
  // The length is compared first, so line[alias.size()] is read only when it exists. For the alias
  // ORCL, "orcl.world =" matches and "ORCL2 =" does not.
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
