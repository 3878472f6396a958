/*
 * Compares UserTimeDesignators and FormatThousands with what Windows itself reports for the user's
 * locale; the designator test requires a Korean setup.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "sys/code_page.h"
#include "sys/locale_format.h"

namespace vx {
namespace {

std::wstring WideLocaleText(LCTYPE type) {
  wchar_t buffer[64] = {};
  const int length = ::GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 64);
  // The returned length includes the closing NUL, hence the - 1; zero means the call failed and
  // gives an empty text.
  return length > 0 ? std::wstring(buffer, static_cast<std::size_t>(length - 1)) : std::wstring();
}

TEST(KoreanLocale, TimeDesignatorsAreTheUsersOwn) {
  // These asserts fail the test on any other setup, as the Korean code page is needed to convert
  // the ANSI texts back.
  ASSERT_EQ(AnsiCodePage(), kKoreanCodePage);
  ASSERT_EQ(PRIMARYLANGID(LANGIDFROMLCID(::GetUserDefaultLCID())), LANG_KOREAN);
  const TimeDesignators designators = UserTimeDesignators();
  EXPECT_FALSE(designators.Am.empty());
  EXPECT_FALSE(designators.Pm.empty());
  // The ANSI texts say what the user's locale says, each in its own place.
  EXPECT_EQ(WideFromAnsi(designators.Am), WideLocaleText(LOCALE_S1159));
  EXPECT_EQ(WideFromAnsi(designators.Pm), WideLocaleText(LOCALE_S2359));
  EXPECT_NE(designators.Am, designators.Pm);
  EXPECT_EQ(designators.Separator, ":");
}

TEST(KoreanLocale, ThousandsUseTheUsersSeparator) {
  char separator[8] = {};
  ASSERT_GT(::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, separator, sizeof separator), 0);
  const std::string s = separator;
  EXPECT_EQ(FormatThousands(1234567), "1" + s + "234" + s + "567");
  // The minus sign is not counted as a digit when grouping.
  EXPECT_EQ(FormatThousands(-1234), "-1" + s + "234");
}

}  // namespace
}  // namespace vx
