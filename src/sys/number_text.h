#pragma once
// The one reader of numbers written as text: decimal and hexadecimal digits,
// as they come from settings, server replies, signed lists and kept files.
// Every function takes the whole text: a sign, a blank, a "0x" prefix or any
// other byte makes it fail, and so does an empty text. A value above the
// given maximum fails rather than wrapping or saturating; callers that clamp
// do so themselves, after the read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

inline bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// 0-15 for 0-9, a-f and A-F; -1 for any other byte.
inline int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// True when the text is one or more of 0-9 and nothing else.
bool IsDecimalText(std::string_view text);

// True when the text is one or more of 0-9 and a-f (the form of a SHA-256 in
// a name or a list line: lower case only, so one digest has one spelling).
bool IsLowerHexText(std::string_view text);

// The value of a text of decimal digits, if it is no larger than max. Leading
// zeros are allowed; any number of them.
std::optional<std::uint64_t> ParseDecimal(std::string_view text, std::uint64_t max = UINT64_MAX);

// The value of a text of hexadecimal digits (either case), if no larger than max.
std::optional<std::uint64_t> ParseHex(std::string_view text, std::uint64_t max = UINT64_MAX);

// The bytes of an even-length text of hexadecimal digits (either case).
std::optional<std::vector<std::uint8_t>> DecodeHex(std::string_view text);

// Lower-case hexadecimal, two digits a byte.
std::string EncodeHex(const std::uint8_t* bytes, std::size_t size);

}  // namespace vx
