/*
 * Turns UTF-16, ANSI and code page 949 texts into UTF-8. Both narrow forms return plain ASCII as
 * it stands and send the rest through wide characters to Utf8FromWide, which joins surrogate pairs
 * and hands one code point at a time to AppendUtf8. Ill-formed input is replaced rather than
 * reported, so no caller gets an error.
 */
#include "sys/utf8.h"

#include <algorithm>

#include "sys/code_page.h"

namespace vx {
namespace {

// Expects a code point up to 0x10FFFF; the caller replaces others first. The lead byte tells the
// length and each later byte carries six bits: U+00E9 gives C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

std::string Utf8FromWide(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t c = static_cast<char32_t>(wide[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
        const char32_t low = static_cast<char32_t>(wide[i + 1]);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
          // U+1F600.
          AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
          ++i;
          continue;
        }
      }
    }
    // Catches lone halves, and with a 32-bit wchar_t also values beyond Unicode.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacement;
    AppendUtf8(out, c);
  }
  return out;
}

// Most names and every fixed English text are plain ASCII, which reads the
// same in every code page: those skip the conversion.
std::string Utf8FromAnsi(std::string_view ansi) {
  if (IsAscii(ansi)) return std::string(ansi);
  return Utf8FromWide(WideFromAnsi(std::string(ansi)));
}

std::string Utf8FromKorean(std::string_view cp949) {
  if (IsAscii(cp949)) return std::string(cp949);
  return Utf8FromWide(WideFromKorean(std::string(cp949)));
}

}  // namespace vx
