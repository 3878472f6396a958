#pragma once
// The byte-wise case rule of the program: only the bytes A-Z (a-z) change,
// also inside double-byte characters; every other byte stays as it is.
#include <string>
#include <string_view>

namespace vx {

inline std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  }
  return out;
}

inline std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  }
  return out;
}

inline bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return LowerCase(a) == LowerCase(b);
}

// The part after the last "\" or ":" (the whole text when there is none).
inline std::string FileNamePart(std::string_view path) {
  const auto pos = path.find_last_of("\\:");
  return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

}  // namespace vx
