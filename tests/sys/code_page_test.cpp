/*
 * Checks that Korean text survives the way to UTF-16 and back, and that ASCII and empty texts pass
 * unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/texts.h"
#include "sys/code_page.h"

namespace vx {
namespace {

TEST(CodePage, KoreanTextBecomesUtf16AndBack) {
  // "프로그램 업데이트"
  const std::wstring expected = L"\uD504\uB85C\uADF8\uB7A8 \uC5C5\uB370\uC774\uD2B8";
  EXPECT_EQ(WideFromKorean(texts::kApplicationTitle), expected);
  // The two Ansi conversions below use the process's code page, so their expected values hold just
  // under the Korean one.
  ASSERT_EQ(AnsiCodePage(), kKoreanCodePage);
  EXPECT_EQ(WideFromAnsi(texts::kApplicationTitle.Text()), expected);
  EXPECT_EQ(AnsiFromWide(expected), texts::kApplicationTitle);
}

TEST(CodePage, PlainAndEmptyTexts) {
  EXPECT_EQ(WideFromKorean(""), L"");
  EXPECT_EQ(AnsiFromWide(L""), "");
  EXPECT_EQ(WideFromAnsi("C:\\Vx\\a.dll"), L"C:\\Vx\\a.dll");
  EXPECT_EQ(AnsiFromWide(L"mixed \uD30C\uC77C.txt"), std::string("mixed \xc6\xc4\xc0\xcf.txt"));
}

}  // namespace
}  // namespace vx
