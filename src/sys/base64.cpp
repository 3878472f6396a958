/*
 * Converts between bytes and base64 text by way of 24-bit groups: three bytes on one side, four
 * letters of six bits on the other. The encoder handles full groups in a loop and the one or two
 * bytes left over after it. The decoder allows padding in the last group only and stops at the
 * first error, so partial output is never returned.
 */
#include "sys/base64.h"

#include <cstdint>

namespace vx {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 letters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16 |
                            static_cast<std::uint8_t>(bytes[i + 1]) << 8 |
                            static_cast<std::uint8_t>(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t left = bytes.size() - i;
  // One byte fills one letter and two bits of the next: "M" (0x4D) gives "TQ==".
  if (left == 1) {
    const std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (left == 2) {
    const std::uint32_t v =
        static_cast<std::uint8_t>(bytes[i]) << 16 | static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string to_string(Base64Error error) {
  switch (error) {
    case Base64Error::Length:
      return "length";
    case Base64Error::Letter:
      return "letter";
    case Base64Error::Padding:
      return "padding";
  }
  return "unknown";
}

Result<std::string, Base64Error> DecodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) {
    return Fail(Base64Error::Length,
                "base64: " + std::to_string(text.size()) + " letters, not a multiple of four");
  }
  std::string out;
  out.reserve(text.size() / 4 * 3);
  // Empty text skips the loop and decodes to an empty string.
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int pad = 0;
    // Padding is counted only from a "=" in the fourth place; in "ab=c" the third byte then fails
    // as a Letter error.
    if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
    std::uint32_t v = 0;
    for (int k = 0; k < 4 - pad; ++k) {
      const int s = Sextet(text[i + k]);
      // also a "=" anywhere but the end
      if (s < 0)
        return Fail(Base64Error::Letter, "base64: byte " + std::to_string(i + k) + " is not a letter");
      v = v << 6 | static_cast<std::uint32_t>(s);
    }
    // Moves the letters to the top of the 24 bits: "TQ==" gives 1232 << 12 = 0x4D0000, hence "M",
    // while "TR==" gives 0x4D1000 and is refused.
    v <<= 6 * pad;
    // Non-zero bits under the padding would give a second spelling.
    if ((pad == 1 && (v & 0xFF) != 0) || (pad == 2 && (v & 0xFFFF) != 0))
      return Fail(Base64Error::Padding, "base64: bits under the padding are not zero");
    out += static_cast<char>(v >> 16);
    if (pad < 2) out += static_cast<char>((v >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(v & 0xFF);
  }
  return out;
}

}  // namespace vx
