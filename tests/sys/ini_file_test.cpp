/*
 * Checks ReadIniString, ReadIniInt and ReadIniKeyNames against one settings file full of edge
 * cases: blanks, quotes, repeated keys, broken headers. The fixture writes it anew before each
 * test, so no test depends on another. The expected results pin down which line answers a lookup,
 * when the caller's default comes back and where a small buffer cuts the text.
 */
#include "sys/ini_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/files.h"
#include "support/temp_folder.h"

namespace vx {
namespace {

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Valid());
    file_ = dir_ / "settings.ini";
    // The text starts as a std::string so that + can join the 3000-character value. Line order
    // matters: Twice stands before twice, and the second [update] comes last, so lookups can show
    // that the first match wins.
    ASSERT_TRUE(WriteWholeFile(file_, std::string("; comment line\r\n"
                                                  "[Update]\r\n"
                                                  "Server = http://127.0.0.1/files/  \r\n"
                                                  "Empty=\r\n"
                                                  "Blank =   \r\n"
                                                  "Quoted=\"  spaced  \"\r\n"
                                                  "HalfQuoted=\"open\r\n"
                                                  "Count=42abc\r\n"
                                                  "Negative=-7\r\n"
                                                  "Twice=first\r\n"
                                                  "twice=second\r\n"
                                                  "\r\n"
                                                  "[Files]\r\n"
                                                  "Alpha.dll=1\r\n"
                                                  "beta.exe=2\r\n"
                                                  "Gamma\\sub.ocx=3\r\n"
                                                  "Long=") +
                                          std::string(3000, 'v') +
                                          "\r\n[Other]\r\nServer=other\r\n"
                                          "[Odd]\r\n"
                                          "NoEquals\r\n"
                                          "; Commented=1\r\n"
                                          "Single='single'\r\n"
                                          "[Broken\r\n"
                                          "AfterBroken=1\r\n"
                                          "[update]\r\n"
                                          "Second=2\r\n"));
  }
  test::TempFolder dir_;
  std::string file_;
};

TEST_F(IniFileTest, StringReads) {
  struct Case {
    const char* name;
    const char* section;
    const char* key;
    const char* defaultValue;
    std::string expected;
  };
  // The default "d" differs from the stored values, so getting "d" proves the key was not found.
  // [Broken has no closing bracket, so Odd runs on past it and AfterBroken is found there.
  // Second=2 sits under a later [update], which is not searched once the first [Update] has
  // matched.
  const Case cases[] = {
      {"value trimmed of blanks", "Update", "Server", "d", "http://127.0.0.1/files/"},
      {"section and key ignore case", "UPDATE", "sErVeR", "d", "http://127.0.0.1/files/"},
      {"present but empty is not the default", "Update", "Empty", "d", ""},
      {"present with only blanks", "Update", "Blank", "d", ""},
      {"quotes at both ends dropped", "Update", "Quoted", "d", "  spaced  "},
      {"a lone quote stays", "Update", "HalfQuoted", "d", "\"open"},
      {"first of two keys wins", "Update", "TWICE", "d", "first"},
      {"missing key gives the default", "Update", "Nothing", "fallback", "fallback"},
      {"missing section gives the default", "Nowhere", "Server", "fallback", "fallback"},
      {"same key in the next section", "Other", "Server", "d", "other"},
      {"key of another section is not seen", "Files", "Server", "d", "d"},
      {"single quotes dropped too", "Odd", "Single", "d", "single"},
      {"a line without = is no key", "Odd", "NoEquals", "d", "d"},
      {"a [ line without ] is no header", "Odd", "AfterBroken", "d", "1"},
      {"so its name is no section", "Broken", "AfterBroken", "d", "d"},
      {"only the first section of a name counts", "Update", "Second", "d", "d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadIniString(file_, c.section, c.key, c.defaultValue), c.expected);
  }
}

// A missing file reads like a missing key: the default or an empty list, not an error.
TEST_F(IniFileTest, MissingFileGivesDefaults) {
  const std::string missing = dir_ / "missing.ini";
  EXPECT_EQ(ReadIniString(missing, "Update", "Server", "fallback"), "fallback");
  EXPECT_EQ(ReadIniInt(missing, "Update", "Count", 9), 9);
  EXPECT_TRUE(ReadIniKeyNames(missing, "Files").empty());
}

TEST_F(IniFileTest, LongValueIsCutToTheBuffer) {
  // The buffer size counts the closing NUL, so a value keeps at most size - 1 characters. With no
  // size given, 2047 of the 3000 characters come back, which means a default of 2048; a size of 5
  // leaves room for "http".
  EXPECT_EQ(ReadIniString(file_, "Files", "Long", ""), std::string(2047, 'v'));
  EXPECT_EQ(ReadIniString(file_, "Files", "Long", "", 4096), std::string(3000, 'v'));
  EXPECT_EQ(ReadIniString(file_, "Update", "Server", "", 5), "http");
}

TEST_F(IniFileTest, KeyNamesInFileOrder) {
  const std::vector<std::string> expected = {"Alpha.dll", "beta.exe", "Gamma\\sub.ocx", "Long"};
  EXPECT_EQ(ReadIniKeyNames(file_, "Files"), expected);
  EXPECT_EQ(ReadIniKeyNames(file_, "files"), expected);
  EXPECT_TRUE(ReadIniKeyNames(file_, "Nowhere").empty());
  // Neither comments nor lines without "=" are listed.
  EXPECT_EQ(ReadIniKeyNames(file_, "Odd"), (std::vector<std::string>{"Single", "AfterBroken"}));
}

TEST_F(IniFileTest, SmallKeyNameBufferCutsNamesOff) {
  // "Alpha.dll\0beta.exe\0" takes 19 bytes; the list needs one more NUL.
  struct Case {
    std::size_t bufferSize;
    std::vector<std::string> expected;
  };
  // Two bytes go to the closing NULs. A size of 16 leaves 14: "Alpha.dll\0" takes 10 and "beta"
  // the last 4. A size of 12 leaves 10, just the first name with its NUL, and no empty second name
  // may appear.
  const Case cases[] = {
      {20, {"Alpha.dll", "beta.exe"}},
      {16, {"Alpha.dll", "beta"}},
      {12, {"Alpha.dll"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bufferSize);
    const auto names = ReadIniKeyNames(file_, "Files", c.bufferSize);
    EXPECT_EQ(names, c.expected);
  }
}

TEST_F(IniFileTest, IntegerReads) {
  EXPECT_EQ(ReadIniInt(file_, "Update", "Count", 0), 42);
  EXPECT_EQ(ReadIniInt(file_, "Update", "Negative", 0), -7);
  EXPECT_EQ(ReadIniInt(file_, "Update", "Missing", 5), 5);
  // The key exists, so the default 5 is not used: text that starts with no digit reads as 0, while
  // 42abc above reads as 42.
  EXPECT_EQ(ReadIniInt(file_, "Update", "Server", 5), 0);
}

}  // namespace
}  // namespace vx
