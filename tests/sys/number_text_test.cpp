/*
 * Checks the strict number and hex readers: a text is accepted whole or refused with nullopt, and
 * no blanks, signs or prefixes are skipped. The decimal and hex tests share one case table type.
 */
#include "sys/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace vx {
namespace {

// max is inclusive: 3600 passes a maximum of 3600 and 3601 does not.
struct DecimalCase {
  std::string_view text;
  std::uint64_t max;
  std::optional<std::uint64_t> expected;
};

TEST(ParseDecimal, ReadsWholeTextsWithinTheMaximum) {
  // 18446744073709551616 would wrap to 0, which is under the maximum, so overflow has to be caught
  // while reading. The text with a NUL inside needs its length of 3 given, and its literal is
  // split because \02 would be read as one octal escape.
  const DecimalCase cases[] = {
      {"0", UINT64_MAX, 0},
      {"007", UINT64_MAX, 7},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, std::nullopt},     // one past 2^64-1
      {"99999999999999999999999", UINT64_MAX, std::nullopt},  // would wrap
      {"3600", 3600, 3600},
      {"3601", 3600, std::nullopt},
      {"", UINT64_MAX, std::nullopt},
      {"+1", UINT64_MAX, std::nullopt},
      {"-1", UINT64_MAX, std::nullopt},
      {" 1", UINT64_MAX, std::nullopt},
      {"1 ", UINT64_MAX, std::nullopt},
      {"1a", UINT64_MAX, std::nullopt},
      {"0x10", UINT64_MAX, std::nullopt},
      {std::string_view("1\0"
                        "2",
                        3),
       UINT64_MAX, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseDecimal(c.text, c.max), c.expected) << "text '" << c.text << "' max " << c.max;
  }
}

TEST(ParseHex, ReadsEitherCaseWithinTheMaximum) {
  const DecimalCase cases[] = {
      {"0", UINT64_MAX, 0},
      {"ff", UINT64_MAX, 255},
      {"FF", UINT64_MAX, 255},
      {"ffffffffffffffff", UINT64_MAX, UINT64_MAX},
      {"10000000000000000", UINT64_MAX, std::nullopt},
      {"100", 0xff, std::nullopt},
      {"g", UINT64_MAX, std::nullopt},
      {"0x1", UINT64_MAX, std::nullopt},
      {"", UINT64_MAX, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseHex(c.text, c.max), c.expected) << "text '" << c.text << "'";
  }
}

TEST(DigitTexts, TellDigitsFromEverythingElse) {
  EXPECT_TRUE(IsDecimalText("0123456789"));
  EXPECT_FALSE(IsDecimalText(""));
  EXPECT_FALSE(IsDecimalText("12-3"));
  EXPECT_TRUE(IsLowerHexText("0123456789abcdef"));
  EXPECT_FALSE(IsLowerHexText("ABCDEF"));  // one digest, one spelling
  EXPECT_FALSE(IsLowerHexText(""));
  // These characters lie right beside the valid ranges: / before 0, : after 9, G after F and `
  // before a.
  EXPECT_EQ(HexDigitValue('/'), -1);
  EXPECT_EQ(HexDigitValue(':'), -1);
  EXPECT_EQ(HexDigitValue('G'), -1);
  EXPECT_EQ(HexDigitValue('`'), -1);
}

TEST(HexBytes, RoundTripAndRefuseOddOrForeignTexts) {
  const std::uint8_t bytes[] = {0x00, 0x7f, 0x80, 0xff, 0x1a};
  const auto text = EncodeHex(bytes, sizeof bytes);
  EXPECT_EQ(text, "007f80ff1a");
  // Decoding takes mixed case although EncodeHex writes lower case only.
  const auto decoded = DecodeHex("007F80ff1A");
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, std::vector<std::uint8_t>(std::begin(bytes), std::end(bytes)));
  EXPECT_FALSE(DecodeHex("abc").has_value());
  EXPECT_FALSE(DecodeHex("zz").has_value());
  // An empty text is valid and gives no bytes, unlike the refused texts above.
  EXPECT_EQ(DecodeHex(""), std::vector<std::uint8_t>{});
}

}  // namespace
}  // namespace vx
