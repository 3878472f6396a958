/*
 * Checks the text handling of an alias file from raw bytes to lines and back. Bytes are split into
 * lines that no longer carry their ends, entry lines are searched for by alias, a new entry is
 * built as a list of lines, and joining writes CR LF after each one. A file with mixed line ends
 * therefore comes back in one uniform style. An encoding mark travels beside the lines, not inside
 * them, so that the search sees the first line from its first real character.
 */
#include "alias/tns_names_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx {
namespace {

using Lines = std::vector<std::string>;

struct SplitCase {
  const char* what;
  std::string text;
  Lines expected;
};

// CR LF counts as one end, while any other CR or LF ends a line by itself: "a\n\rb" has two ends
// and so an empty line between a and b. An end at the very end of the text opens no further line.
TEST(TnsLines, SplitTable) {
  // The row with a NUL gives its length explicitly, since a plain literal would be cut at that
  // byte.
  const SplitCase cases[] = {
      {"empty file", "", {}},
      {"one line without end", "a", {"a"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"LF only, last line without end", "a\nb", {"a", "b"}},
      {"lone CR", "a\rb\r", {"a", "b"}},
      {"CR then CR LF is an empty line", "a\r\r\nb", {"a", "", "b"}},
      {"LF then CR are two ends", "a\n\rb", {"a", "", "b"}},
      {"a line end alone", "\r\n", {""}},
      {"blank line at the end", "a\r\n\r\n", {"a", ""}},
      {"mixed ends", "a\nb\r\nc\rd", {"a", "b", "c", "d"}},
      {"other bytes pass", std::string("\xc7\xc1\t\0x\n", 6), {std::string("\xc7\xc1\t\0x", 5)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitLines(c.text), c.expected) << c.what;
  }
}

// No lines and one empty line must stay distinct: the first joins to nothing, the second to a
// single CR LF. A last line without an end gains one, as c does here.
TEST(TnsLines, JoinEndsEveryLineWithCrLf) {
  EXPECT_EQ(JoinLines({}), "");
  EXPECT_EQ(JoinLines({""}), "\r\n");
  EXPECT_EQ(JoinLines(SplitLines("a\nb\rc")), "a\r\nb\r\nc\r\n");
  EXPECT_EQ(JoinLines(SplitLines("a\r\n\r\nb\r\n")), "a\r\n\r\nb\r\n");
}

struct MatchCase {
  std::string line;
  std::string alias;
  bool expected;
};

// The alias must start in column one and be followed by the end of the line or by a character that
// cannot continue a name. Blank, tab, comma, dot and = end it; a digit, underscore or hyphen
// continues it, so SALES does not claim SALES2. An empty alias matches nothing.
TEST(TnsEntry, WholeNameAtTheLineStart) {
  // The literals with "db" and "DB" are split because a hex escape would otherwise swallow the
  // letters after it as further digits.
  const MatchCase cases[] = {
      {"SALES", "SALES", true},
      {"SALES =", "SALES", true},
      {"SALES=", "SALES", true},
      {"SALES\t=", "SALES", true},
      {"SALES, SALES_B =", "SALES", true},
      {"SALES.WORLD =", "SALES", true},
      {"sales =", "SALES", true},
      {"SaLeS =", "sAlEs", true},
      {"SALES2 =", "SALES", false},
      {"SALES_B =", "SALES", false},
      {"SALES-X =", "SALES", false},
      {"SALE =", "SALES", false},
      {" SALES =", "SALES", false},
      {"\tSALES =", "SALES", false},
      {"# SALES =", "SALES", false},
      {"", "SALES", false},
      {"SALES =", "", false},
      {"", "", false},
      // Only ASCII letters fold; bytes of double-byte characters match exactly.
      {"\xc7\xc1"
       "db =",
       "\xc7\xc1"
       "DB",
       true},
      {"\xe7\xe1 =", "\xc7\xc1", false},
      {"\xc7\xc1 =", "\xe7\xe1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsEntryLineFor(c.line, c.alias), c.expected)
        << "line [" << c.line << "] alias [" << c.alias << "]";
  }
}

TEST(TnsEntry, FoundOnAnyLine) {
  const Lines file = {"# names", "SALES2 =", "  (DESCRIPTION =", "  )", "", "Sales.World =", "  )"};
  EXPECT_TRUE(HasEntryFor(file, "SALES"));
  EXPECT_TRUE(HasEntryFor(file, "sales2"));
  EXPECT_FALSE(HasEntryFor(file, "SALES3"));
  EXPECT_FALSE(HasEntryFor(file, "DESCRIPTION")) << "indented lines are never entries";
  EXPECT_FALSE(HasEntryFor({}, "SALES"));
}

TEST(TnsEntry, SevenLinesByteForByte) {
  EXPECT_EQ(JoinLines(TnsEntryLines("SALES", "10.1.2.3", "1521", "ORCL")),
            "\r\n"
            "SALES =\r\n"
            "  (DESCRIPTION =\r\n"
            "    (ADDRESS_LIST = (ADDRESS = (PROTOCOL = TCP)(HOST = 10.1.2.3)(PORT = 1521)))\r\n"
            "    (CONNECT_DATA = (SID = ORCL))\r\n"
            "  )\r\n"
            "\r\n");
  // The list starts with an empty line, so the alias stands at index 1 and the address at index 3.
  const auto lines = TnsEntryLines("\xc7\xc1", "db.example", "1600", "S1");
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[1], "\xc7\xc1 =");
  EXPECT_EQ(lines[3], "    (ADDRESS_LIST = (ADDRESS = (PROTOCOL = TCP)(HOST = db.example)(PORT = 1600)))");
}

TEST(AliasFileText, MarksAndUtf16) {
  const struct {
    const char* what;
    std::string bytes;
    std::string mark;
    // Set for either byte order, with or without a mark. Mark is then empty, and a character such
    // as 0xD55C arrives in the lines as "?".
    bool utf16;
    Lines lines;
  } cases[] = {
      {"plain ANSI", "SALES =\r\n  (x)\n", "", false, {"SALES =", "  (x)"}},
      {"UTF-8 mark set aside from line 1", "\xEF\xBB\xBFSALES =\r\n", "\xEF\xBB\xBF", false, {"SALES ="}},
      {"UTF-8 mark alone", "\xEF\xBB\xBF", "\xEF\xBB\xBF", false, {}},
      {"a partial mark is text", "\xEF\xBBSALES\r\n", "", false, {"\xEF\xBBSALES"}},
      {"UTF-16 LE with mark",
       std::string("\xFF\xFES\0A\0 \0=\0\r\0\n\0\x5C\xD5", 16),
       "",
       true,
       {"SA =", "?"}},
      {"UTF-16 BE with mark", std::string("\xFE\xFF\0S\0A\0\n", 8), "", true, {"SA"}},
      {"UTF-16 LE without mark", std::string("S\0A\0\n\0", 6), "", true, {"SA"}},
  };
  for (const auto& c : cases) {
    const AliasFileText text = ReadAliasFileText(c.bytes);
    EXPECT_EQ(text.Mark, c.mark) << c.what;
    EXPECT_EQ(text.Utf16, c.utf16) << c.what;
    EXPECT_EQ(text.Lines, c.lines) << c.what;
  }
}

// Left in the first line, the three mark bytes would push SALES away from the line start and the
// search would miss it. Writing puts them back in front and turns the LF ends into CR LF.
TEST(AliasFileText, MarkedFileFindsItsFirstAliasAndKeepsTheMark) {
  AliasFileText text = ReadAliasFileText("\xEF\xBB\xBFSALES =\n  (DESCRIPTION =)\n");
  EXPECT_TRUE(HasEntryFor(text.Lines, "SALES"));
  text.Lines.push_back("OTHER =");
  EXPECT_EQ(WriteAliasFileText(text), "\xEF\xBB\xBFSALES =\r\n  (DESCRIPTION =)\r\nOTHER =\r\n");
}

}  // namespace
}  // namespace vx
