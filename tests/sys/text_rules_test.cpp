// The shared text rules on narrow ANSI bytes: the byte-wise case rule, also
// inside code page 949 double-byte characters, trimming and splitting.
#include "sys/text_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace vx {
namespace {

// "\xB0\xA1" is one Korean character in code page 949; its trail byte may lie
// in 'A'..'Z' ("\xC7\x41"), and the rule folds that byte as well, the same
// on every system.
TEST(TextRules, CaseRuleFoldsOnlyTheBytesAToZ) {
  EXPECT_EQ(LowerCase("ReadMe.TXT"), "readme.txt");
  EXPECT_EQ(LowerCase("\xB0\xA1\xC7\x41.DLL"), "\xB0\xA1\xC7\x61.dll");
  EXPECT_EQ(LowerCase("\xC0\xC9\xDE@[`{"), "\xC0\xC9\xDE@[`{");  // no folding beyond A-Z
  EXPECT_TRUE(SameNameIgnoringCase("App.EXE", "app.exe"));
  EXPECT_FALSE(SameNameIgnoringCase("app.exe", "app.ex"));
  EXPECT_FALSE(SameNameIgnoringCase("\xC0", "\xE0"));  // Latin-1 letters stay apart
}

TEST(TextRules, PrefixAndSuffixIgnoreCase) {
  struct Case {
    std::string_view text;
    std::string_view part;
    bool starts;
    bool ends;
  };
  const Case cases[] = {
      {"HTTPS://host/", "https://", true, false},
      {"http://host/", "https://", false, false},
      {"Setup.VXPART", ".vxpart", false, true},
      {".vxpart", ".VXPART", true, true},
      {"a", "ab", false, false},
      {"", "", true, true},
      {"abc", "", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartsWithIgnoringCase(c.text, c.part), c.starts) << c.text << " / " << c.part;
    EXPECT_EQ(EndsWithIgnoringCase(c.text, c.part), c.ends) << c.text << " / " << c.part;
  }
}

TEST(TextRules, TrimmingTakesOnlyTheGivenBytesAtEachEnd) {
  EXPECT_EQ(TrimBytes(" \t a b \t ", " \t"), "a b");
  EXPECT_EQ(TrimBytes(" \t ", " \t"), "");
  EXPECT_EQ(TrimLeadingBytes("\r\n a \r\n", " \t"), "\r\n a \r\n");
  EXPECT_EQ(TrimLeadingBytes(" \t a \t", " \t"), "a \t");
  EXPECT_EQ(TrimTrailingBytes(" a \t\r\n", " \t\r\n"), " a");
  EXPECT_EQ(TrimLeadingBytes("   ", " "), "");
  EXPECT_EQ(TrimTrailingBytes("   ", " "), "");
  EXPECT_EQ(TrimTrailingBytes("", " "), "");
}

TEST(TextRules, SplittingLeavesOutEmptyParts) {
  using Parts = std::vector<std::string_view>;
  EXPECT_EQ(SplitAtAny("a;b c", "; "), (Parts{"a", "b", "c"}));
  EXPECT_EQ(SplitAtAny(";;a;; ;b;", "; "), (Parts{"a", "b"}));
  EXPECT_EQ(SplitAtAny("one", ";"), (Parts{"one"}));
  EXPECT_EQ(SplitAtAny("", ";"), Parts{});
  EXPECT_EQ(SplitAtAny(";\r\n", ";\r\n"), Parts{});
}

}  // namespace
}  // namespace vx
