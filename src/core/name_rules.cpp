#include "core/name_rules.h"

#include <array>
#include <cstddef>

#include "core/app_paths.h"
#include "sys/text_rules.h"

namespace vx {
namespace {

bool IsForbiddenByte(unsigned char c) {
  if (c < 0x20) return true;
  switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '/':
    case '|':
    case '?':
    case '*':
      return true;
    default:
      return false;
  }
}

// Windows opens the device whatever the extension and ignores blanks before
// it, so "nul .txt" is NUL too.
bool IsDeviceName(std::string_view part) {
  std::string_view stem = part.substr(0, part.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  static constexpr std::array<std::string_view, 6> kFixed = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view device : kFixed) {
    if (SameNameIgnoringCase(stem, device)) return true;
  }
  if (stem.size() != 4 || stem[3] < '0' || stem[3] > '9') return false;
  return SameNameIgnoringCase(stem.substr(0, 3), "COM") || SameNameIgnoringCase(stem.substr(0, 3), "LPT");
}

// Why a part is not a plain name; "" when it is.
std::string PartProblem(std::string_view part) {
  if (part.empty()) return "it is absolute or has an empty part: a leading, trailing or doubled \\";
  // Covers "." and "..": Windows drops trailing dots and blanks, so "..."
  // or ".. " could otherwise walk up a folder.
  if (part.back() == '.' || part.back() == ' ') return "a part ends in a dot or a blank, as . and .. do";
  for (char c : part) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) return "it holds a control character";
    if (IsForbiddenByte(byte)) return std::string("it holds '") + c + "', which no name may hold";
  }
  if (IsDeviceName(part)) return "a part names a device";
  return {};
}

}  // namespace

std::string WhyNameIsRefused(std::string_view name) {
  if (name.empty()) return "it is empty";
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = name.find('\\', start);
    const std::string_view part = name.substr(start, end == std::string_view::npos ? end : end - start);
    if (std::string problem = PartProblem(part); !problem.empty()) return problem;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (EndsWithIgnoringCase(name, paths::kPartialSuffix) || EndsWithIgnoringCase(name, paths::kJournalSuffix))
    return "it ends like the updater's own working files";
  return {};
}

bool IsConfinedName(std::string_view name) { return WhyNameIsRefused(name).empty(); }

}  // namespace vx
