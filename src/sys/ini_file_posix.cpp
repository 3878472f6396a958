#include "sys/ini_file.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "sys/files.h"
#include "sys/number_text.h"
#include "sys/text_rules.h"

// A small reader with the observable behaviour of the Windows private-profile
// functions for the reads the program makes, so host tests see what users see.

namespace vx {
namespace {

// The private-profile functions also drop line-end bytes and the DOS end-of-file mark.
std::string_view Trim(std::string_view text) { return TrimBytes(text, " \t\r\n\x1a"); }

// Calls visit(key, value) for each entry of the first section named `section`
// in file order; visit returns false to stop. False when the file or the
// section is missing.
template <typename Visit>
bool VisitSection(const std::string& file, const std::string& section, Visit visit) {
  const std::optional<std::string> text = ReadWholeFile(file);
  if (!text) return false;
  std::string_view rest = *text;
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);

  enum class State { Before, Inside, After } state = State::Before;
  while (!rest.empty() && state != State::After) {
    const auto lineEnd = rest.find('\n');
    std::string_view line = Trim(rest.substr(0, lineEnd));
    rest.remove_prefix(lineEnd == std::string_view::npos ? rest.size() : lineEnd + 1);
    if (line.empty()) continue;

    // A header runs to the last "]"; a "[" line without one is no header.
    const auto close = line.front() == '[' ? line.rfind(']') : std::string_view::npos;
    if (close != std::string_view::npos) {
      if (state == State::Inside) {
        state = State::After;
        break;
      }
      if (SameNameIgnoringCase(Trim(line.substr(1, close - 1)), section)) state = State::Inside;
      continue;
    }
    if (state != State::Inside) continue;

    // The system ignores lines without "="; a comment line is read as a key
    // of its own but is never listed.
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, equals));
    std::string_view value = Trim(line.substr(equals + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    if (!visit(key, value)) break;
  }
  return state != State::Before;
}

std::string CutTo(std::string_view text, std::size_t bufferSize) {
  if (bufferSize == 0) return {};
  return std::string(text.substr(0, bufferSize - 1));
}

}  // namespace

std::string ReadIniString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& defaultValue, std::size_t bufferSize) {
  std::optional<std::string> found;
  VisitSection(file, section, [&](std::string_view k, std::string_view v) {
    if (!SameNameIgnoringCase(k, key)) return true;
    found = std::string(v);
    return false;
  });
  if (found) return CutTo(*found, bufferSize);
  // The system drops trailing blanks of the default.
  std::string_view fallback = defaultValue;
  while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);
  return CutTo(fallback, bufferSize);
}

std::vector<std::string> ReadIniKeyNames(const std::string& file, const std::string& section,
                                         std::size_t bufferSize) {
  std::vector<std::string> names;
  // The list is written as "name\0...name\0\0": room must stay for the final
  // NUL, and the name that does not fit is cut to the space that is left.
  std::size_t left = bufferSize;
  VisitSection(file, section, [&](std::string_view k, std::string_view) {
    if (!k.empty() && k.front() == ';') return true;
    // An empty name reads as the list's end, as it does from the system.
    if (k.empty() || left <= 2) return false;
    const std::size_t room = left - 2;
    if (k.size() > room) {
      names.emplace_back(k.substr(0, room));
      left = 0;
      return false;
    }
    names.emplace_back(k);
    left -= k.size() + 1;
    return true;
  });
  return names;
}

int ReadIniInt(const std::string& file, const std::string& section, const std::string& key,
               int defaultValue) {
  const std::string missing = "\x01missing";
  const std::string value = ReadIniString(file, section, key, missing);
  if (value == missing) return defaultValue;
  std::string_view digits = Trim(value);
  bool negative = false;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // The leading digits count and the rest is ignored; a value too large for
  // an unsigned int wraps, as it does for the Windows call. Nine digits at a
  // time keep each piece inside the parser's range.
  digits = digits.substr(0, std::min(digits.find_first_not_of("0123456789"), digits.size()));
  static constexpr unsigned kScale[] = {1,      10,      100,      1000,      10000,
                                        100000, 1000000, 10000000, 100000000, 1000000000};
  unsigned result = 0;
  while (!digits.empty()) {
    const std::string_view piece = digits.substr(0, 9);
    result = result * kScale[piece.size()] + static_cast<unsigned>(*ParseDecimal(piece));
    digits.remove_prefix(piece.size());
  }
  return static_cast<int>(negative ? 0u - result : result);
}

}  // namespace vx
