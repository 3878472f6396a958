/*
 * Pins down how an alias file's text is cut into lines and written back, which line counts as an
 * alias's entry, and the exact lines of a new entry. Splitting takes CR, LF or CR LF as an end,
 * while joining writes CR LF after each line, so a round trip evens out mixed ends.
 */
#include "finish/tns_names_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx {
namespace {

using Lines = std::vector<std::string>;

struct SplitCase {
  const char* what;
  // Holds a std::string so that a row can carry a NUL byte; such a row gives its length, as a
  // plain literal would stop at the NUL.
  std::string text;
  Lines expected;
};

TEST(TnsLines, SplitTable) {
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

TEST(TnsLines, JoinEndsEveryLineWithCrLf) {
  EXPECT_EQ(JoinLines({}), "");
  EXPECT_EQ(JoinLines({""}), "\r\n");
  // "c" had no line end and gains one, so only text already in CR LF form comes back byte for
  // byte.
  EXPECT_EQ(JoinLines(SplitLines("a\nb\rc")), "a\r\nb\r\nc\r\n");
  EXPECT_EQ(JoinLines(SplitLines("a\r\n\r\nb\r\n")), "a\r\n\r\nb\r\n");
}

struct MatchCase {
  std::string line;
  std::string alias;
  bool expected;
};

// The byte after the name decides: "2", "_" and "-" continue it and spoil the match, while a
// blank, tab, "=", ",", "." or the line's end closes it.
TEST(TnsEntry, WholeNameAtTheLineStart) {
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
  // Only "Sales.World =" matches here, since "SALES2 =" is a longer name.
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
  const auto lines = TnsEntryLines("\xc7\xc1", "db.example", "1600", "S1");
  // Stops the test on a wrong count, before the indexing below could read past the end.
  ASSERT_EQ(lines.size(), 7u);
  // Index 0 is the blank line that opens the entry, so the name stands at 1.
  EXPECT_EQ(lines[1], "\xc7\xc1 =");
  EXPECT_EQ(lines[3], "    (ADDRESS_LIST = (ADDRESS = (PROTOCOL = TCP)(HOST = db.example)(PORT = 1600)))");
}

}  // namespace
}  // namespace vx
