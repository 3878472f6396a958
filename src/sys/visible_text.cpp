/*
 * Copies a text byte by byte, writing control bytes and backslashes as escapes.
 */
#include "sys/visible_text.h"

namespace vx {

std::string VisibleText(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Unsigned, or bytes from 0x80 would be negative where char is signed and pass for control
    // bytes.
    const auto b = static_cast<unsigned char>(c);
    if (b == '\\') {
      out += "\\\\";
    } else if (b < 0x20 || b == 0x7f) {
      out += "\\x";
      out += kDigits[b >> 4];
      out += kDigits[b & 0x0f];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace vx
