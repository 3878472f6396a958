/*
 * Checks conversions between code page 949 and UTF-16, number grouping, time designators and the
 * program's own path. The conversion tests need 949 as the ANSI code page, while the grouping test
 * accepts whatever separator the user has set.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/texts.h"
#include "sys/code_page.h"
#include "sys/executable_path.h"
#include "sys/files.h"
#include "sys/locale_format.h"

namespace vx {
namespace {

TEST(CodePage, KoreanTextBecomesUtf16AndBack) {
  // "프로그램 업데이트"
  const std::wstring expected = L"\uD504\uB85C\uADF8\uB7A8 \uC5C5\uB370\uC774\uD2B8";
  // The Korean conversion names its code page, while the ANSI ones follow the system's. They agree
  // here because that is 949, which the assertion below secures first.
  EXPECT_EQ(WideFromKorean(texts::kApplicationTitle), expected);
  ASSERT_EQ(AnsiCodePage(), kKoreanCodePage);
  EXPECT_EQ(WideFromAnsi(texts::kApplicationTitle), expected);
  EXPECT_EQ(AnsiFromWide(expected), texts::kApplicationTitle);
}

TEST(CodePage, PlainAndEmptyTexts) {
  EXPECT_EQ(WideFromKorean(""), L"");
  EXPECT_EQ(AnsiFromWide(L""), "");
  EXPECT_EQ(WideFromAnsi("C:\\Vx\\a.dll"), L"C:\\Vx\\a.dll");
  EXPECT_EQ(AnsiFromWide(L"mixed \uD30C\uC77C.txt"), std::string("mixed \xc6\xc4\xc0\xcf.txt"));
}

// Digits and other characters are counted apart, so no particular separator is assumed: 2147483647
// has ten digits in groups of 1, 3, 3 and 3, hence three separators.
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
  // The counts alone would accept a separator in front, so the first character must be a digit.
  EXPECT_EQ(FormatThousands(1234567).find_first_of("0123456789"), 0u);
}

TEST(LocaleFormat, UserTimeDesignatorsAreSet) {
  const TimeDesignators designators = UserTimeDesignators();
  EXPECT_FALSE(designators.Am.empty());
  EXPECT_FALSE(designators.Pm.empty());
  EXPECT_NE(designators.Am, designators.Pm);
  EXPECT_FALSE(designators.Separator.empty());
}

TEST(ExecutablePath, NamesThisTestProgram) {
  const std::string path = ExecutablePath();
  EXPECT_NE(path.find("test_sys"), std::string::npos) << path;
  EXPECT_TRUE(FileExists(path)) << path;
}

}  // namespace
}  // namespace vx
