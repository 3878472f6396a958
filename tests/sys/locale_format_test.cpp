/*
 * Checks number grouping and time designators without assuming a locale, so only properties that
 * hold whatever the separator character is are tested.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sys/locale_format.h"

namespace vx {
namespace {

TEST(LocaleFormat, ThousandsAreGrouped) {
  struct Case {
    std::int64_t value;
    const char* digits;
    int separators;
  };
  const Case cases[] = {
      {0, "0", 0}, {999, "999", 0}, {1000, "1000", 1}, {1234567, "1234567", 2}, {2147483647, "2147483647", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string text = FormatThousands(c.value);
    std::string digits;
    int others = 0;
    // Digits are collected apart from the rest, so 1234567 must give the same seven digits and two
    // other characters. A separator of more than one byte would raise that count.
    for (char ch : text) {
      if (ch >= '0' && ch <= '9') {
        digits += ch;
      } else {
        ++others;
      }
    }
    EXPECT_EQ(digits, c.digits) << text;
    // No decimals: every other character is a group separator.
    EXPECT_EQ(others, c.separators) << text;
  }
  // The text must start with a digit, so no separator or blank leads it.
  EXPECT_EQ(FormatThousands(1234567).find_first_of("0123456789"), 0u);
}

TEST(LocaleFormat, UserTimeDesignatorsAreSet) {
  const TimeDesignators designators = UserTimeDesignators();
  EXPECT_FALSE(designators.Am.empty());
  EXPECT_FALSE(designators.Pm.empty());
  EXPECT_NE(designators.Am, designators.Pm);
  EXPECT_FALSE(designators.Separator.empty());
}

}  // namespace
}  // namespace vx
