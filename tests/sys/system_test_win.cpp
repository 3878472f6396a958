/*
 * Checks the Windows-facing helpers against the running system: named mutexes, the version query,
 * library registration and the user's locale. The registration test needs its two helper libraries
 * beside the test program, and the locale tests stop early unless the user's locale is Korean with
 * code page 949. Expected locale texts are read directly from Windows, so a user's own settings do
 * not break them.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "sys/code_page.h"
#include "sys/locale_format.h"
#include "sys/module.h"
#include "sys/named_mutex.h"
#include "sys/os_version.h"
#include "sys_fixture_win.h"

namespace vx {
namespace {

// The process id keeps two test runs at the same time from seeing each other's mutexes.
std::string UniqueMutexName(const char* tag) {
  return std::string("VxUpdateTest.") + tag + "." + std::to_string(::GetCurrentProcessId());
}

TEST(NamedMutex, SecondInstanceIsNotFirst) {
  const std::string name = UniqueMutexName("second");
  {
    // The inner scope matters: a named mutex exists until its last handle is closed, so both
    // objects must be gone before the name is tried again.
    NamedMutex first(name);
    EXPECT_TRUE(first.IsFirstInstance());
    NamedMutex second(name);
    EXPECT_FALSE(second.IsFirstInstance());
    EXPECT_EQ(second.State(), NamedMutex::Ownership::HeldElsewhere);
  }
  // Both handles are closed again: the name is free for a new first instance.
  NamedMutex again(name);
  EXPECT_TRUE(again.IsFirstInstance());
}

TEST(NamedMutex, InvalidNameIsUnavailableNotAnotherInstance) {
  // A backslash outside the Global\ and Local\ prefixes is refused.
  NamedMutex bad("No\\Such\\Namespace\\" + UniqueMutexName("bad"));
  EXPECT_FALSE(bad.IsFirstInstance());
  EXPECT_EQ(bad.State(), NamedMutex::Ownership::Unavailable);
}

TEST(OsVersion, ReportsTheRunningSystem) {
  const OsVersion version = GetOsVersion();
  EXPECT_GE(version.Major, 5u);
}

TEST(RegisterServer, OutcomeOfEachKindOfLibrary) {
  const std::string folder = test::ProgramFolder();
  struct Case {
    std::string path;
    RegisterServerResult expected;
  };
  // The bare name kernel32.dll is found by the system's search and loads, but it offers no
  // registration function. That separates NoExport from LoadFailed.
  const Case cases[] = {
      {folder + "vxtest_sys_register_ok.dll", RegisterServerResult::Registered},
      {folder + "vxtest_sys_register_fail.dll", RegisterServerResult::Failed},
      {"kernel32.dll", RegisterServerResult::NoExport},
      {folder + "missing-library.dll", RegisterServerResult::LoadFailed},
      {folder + "wintest_sys.exe.missing", RegisterServerResult::LoadFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(RegisterServerLibrary(c.path), c.expected);
  }
  // Every library is freed again after the call.
  EXPECT_EQ(::GetModuleHandleA((folder + "vxtest_sys_register_ok.dll").c_str()), nullptr);
  // A null module handle shows the library is no longer loaded, also after a failed registration.
  // kernel32.dll is left out because it stays loaded in every process.
  EXPECT_EQ(::GetModuleHandleA((folder + "vxtest_sys_register_fail.dll").c_str()), nullptr);
}

std::wstring WideLocaleText(LCTYPE type) {
  // The returned length counts the terminator, hence the minus one; 0 means failure and gives an
  // empty text.
  wchar_t buffer[64] = {};
  const int length = ::GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 64);
  return length > 0 ? std::wstring(buffer, static_cast<std::size_t>(length - 1)) : std::wstring();
}

TEST(KoreanLocale, TimeDesignatorsAreTheUsersOwn) {
  ASSERT_EQ(AnsiCodePage(), kKoreanCodePage);
  ASSERT_EQ(PRIMARYLANGID(LANGIDFROMLCID(::GetUserDefaultLCID())), LANG_KOREAN);
  const TimeDesignators designators = UserTimeDesignators();
  EXPECT_FALSE(designators.Am.empty());
  EXPECT_FALSE(designators.Pm.empty());
  // The ANSI texts say what the user's locale says, each in its own place.
  EXPECT_EQ(WideFromAnsi(designators.Am), WideLocaleText(LOCALE_S1159));
  // Comparing each designator with its own locale entry also catches a swap of the two.
  EXPECT_EQ(WideFromAnsi(designators.Pm), WideLocaleText(LOCALE_S2359));
  EXPECT_NE(designators.Am, designators.Pm);
  EXPECT_EQ(designators.Separator, ":");
}

TEST(KoreanLocale, ThousandsUseTheUsersSeparator) {
  char separator[8] = {};
  ASSERT_GT(::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, separator, sizeof separator), 0);
  const std::string s = separator;
  // The separator is inserted into the expected text because users can change it. With a comma the
  // results are "1,234,567" and "-1,234": the sign takes no part in the grouping.
  EXPECT_EQ(FormatThousands(1234567), "1" + s + "234" + s + "567");
  EXPECT_EQ(FormatThousands(-1234), "-1" + s + "234");
}

}  // namespace
}  // namespace vx
