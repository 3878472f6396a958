/*
 * Pins VisibleText down from two sides: a table of exact outputs shows the \xNN form, the doubled
 * backslash and the bytes that pass unchanged, and a sweep over the 256 byte values shows that no
 * control byte is left.
 */
#include "sys/visible_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vx {
namespace {

TEST(VisibleText, EscapesEveryControlByteAndTheBackslash) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"plain name.dll", "plain name.dll"},
      {"\x1b[2J\x1b]0;owned\x07", "\\x1b[2J\\x1b]0;owned\\x07"},
      {"a\r\nb\tc", "a\\x0d\\x0ab\\x09c"},
      {std::string_view("nul\0end", 7), "nul\\x00end"},
      {"del\x7f", "del\\x7f"},
      {"C:\\Apps\\x1b", "C:\\\\Apps\\\\x1b"},  // a literal "\x1b" cannot pass for an escape
      {"\xc7\xd1\xb1\xdb \xe2\x82\xac", "\xc7\xd1\xb1\xdb \xe2\x82\xac"},  // cp949 and UTF-8 pass
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(VisibleText(c.in), c.out) << c.in;
}

TEST(VisibleText, LeavesNoControlByteForAnyByte) {
  for (int b = 0; b < 256; ++b) {
    const std::string out = VisibleText(std::string(1, static_cast<char>(b)));
    for (const char c : out) {
      // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20
      // without this cast.
      const auto u = static_cast<unsigned char>(c);
      EXPECT_FALSE(u < 0x20 || u == 0x7f) << "byte " << b;
    }
  }
}

}  // namespace
}  // namespace vx
