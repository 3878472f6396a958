/*
 * Checks how a raw command line becomes the argument list that is meant for the main program. The
 * line is first split into tokens, then the leading program token is dropped, and last the
 * updater's own switch is taken out of what remains. Each step works on the result of the one
 * before, so the splitting rules for quotes and blanks also decide what the switch is compared
 * with.
 */
#include "core/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx {
namespace {

using Args = std::vector<std::string>;

struct SplitCase {
  const char* what;
  std::string line;
  Args expected;
};

// Quotes group text but are never part of an argument, and they may open in the middle of one: a"b
// c"d gives "ab cd". An empty pair adds nothing, so no argument is ever empty. A backslash is
// plain text, so in "a\"b the second quote closes the stretch and the result is a\b.
TEST(SplitArguments, Table) {
  const SplitCase cases[] = {
      {"program token only", "upd.exe", {"upd.exe"}},
      {"empty line", "", {}},
      {"only separators", " \t \r\n", {}},
      {"plain arguments", "upd.exe main.exe a b", {"upd.exe", "main.exe", "a", "b"}},
      {"runs of separators", "  upd.exe \t\t main.exe  ", {"upd.exe", "main.exe"}},
      {"quoted path with blanks",
       "\"C:\\Program Files\\upd.exe\" main.exe",
       {"C:\\Program Files\\upd.exe", "main.exe"}},
      {"quoted stretch inside an argument", "p a\"b c\"d", {"p", "ab cd"}},
      {"quoted stretch then plain text", "p \"a b\"c", {"p", "a bc"}},
      {"tab kept inside quotes", "p \"a\tb\"", {"p", "a\tb"}},
      {"unterminated quote runs to the end", "p \"open to the end", {"p", "open to the end"}},
      {"empty quoted argument vanishes", "p \"\" x", {"p", "x"}},
      {"two empty quoted pairs vanish", "p \"\"\"\" x", {"p", "x"}},
      {"empty pair glued to an argument is skipped", "p \"\"x", {"p", "x"}},
      {"empty pair inside an argument drops out", "p x\"\"y", {"p", "xy"}},
      {"backslash is no escape", "p \"a\\\"b", {"p", "a\\b"}},
      {"quoted blank is an argument", "p \" \" x", {"p", " ", "x"}},
      {"lone quote at the end stops the list", "p a \"", {"p", "a"}},
      {"three quotes at the end stop the list", "p a \"\"\"", {"p", "a"}},
      {"NUL ends the line", std::string("p a\0b", 5), {"p", "a"}},
      {"code page 949 bytes pass through",
       "p \xc7\xc1\xb7\xce.exe \"\xb1\xbc \xb8\xb2\"",
       {"p", "\xc7\xc1\xb7\xce.exe", "\xb1\xbc \xb8\xb2"}},
      {"DEL and high bytes are not separators", "p a\x7f\x80\xff", {"p", "a\x7f\x80\xff"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitArguments(c.line), c.expected) << c.what;
  }
}

TEST(SplitArguments, EveryControlByteAndBlankSeparates) {
  // Starts at 1 because NUL does not separate arguments but ends the line.
  for (int byte = 1; byte <= 32; ++byte) {
    const std::string line = std::string("p") + static_cast<char>(byte) + "a" + static_cast<char>(byte);
    EXPECT_EQ(SplitArguments(line), (Args{"p", "a"})) << "byte " << byte;
  }
  EXPECT_EQ(SplitArguments("p!a"), (Args{"p!a"})) << "byte 33 belongs to the argument";
}

TEST(ProgramArguments, DropsOnlyTheProgramToken) {
  EXPECT_EQ(ProgramArguments("\"C:\\My Apps\\upd.exe\" main.exe \"a b\" c"), (Args{"main.exe", "a b", "c"}));
  EXPECT_EQ(ProgramArguments("upd.exe"), Args{});
  EXPECT_EQ(ProgramArguments(""), Args{});
  // The list is empty here because the empty quoted pair yields no argument, not because it was
  // taken for the program token.
  EXPECT_EQ(ProgramArguments("upd.exe \"\""), Args{});
}

// The update-only switch is the updater's alone: taken out wherever it
// stands, in any letter case; anything merely like it is the main program's.
TEST(TakeOwnSwitches, UpdateOnlyIsTakenOutAndNothingElse) {
  struct Case {
    const char* what;
    const char* line;
    bool updateOnly;
    Args left;
  };
  // The comparison covers the whole argument after its quotes are gone. A quoted switch therefore
  // matches, while a blank kept inside the quotes, a suffix such as =1 or a leading hyphen makes
  // it a different argument, which stays in the list.
  const Case cases[] = {
      {"no switch", "upd.exe main.exe a", false, {"main.exe", "a"}},
      {"switch alone", "upd.exe /vxupdate-only", true, {}},
      {"any letter case", "upd.exe /VxUpdate-Only", true, {}},
      {"before the main program", "upd.exe /vxupdate-only main.exe a", true, {"main.exe", "a"}},
      {"among its arguments", "upd.exe main.exe a /VXUPDATE-ONLY b", true, {"main.exe", "a", "b"}},
      {"twice", "upd.exe /vxupdate-only main.exe /vxupdate-only", true, {"main.exe"}},
      {"quoted, as a scheduled task may write it", "upd.exe \"/vxupdate-only\"", true, {}},
      {"a longer argument is the main program's",
       "upd.exe /vxupdate-only=1 -vxupdate-only",
       false,
       {"/vxupdate-only=1", "-vxupdate-only"}},
      {"with a blank inside its quotes it is the main program's",
       "upd.exe \"/vxupdate-only \"",
       false,
       {"/vxupdate-only "}},
  };
  for (const Case& c : cases) {
    // TakeOwnSwitches edits the list it is given, so each row needs its own variable, and the
    // second check reads what was left in it.
    Args arguments = ProgramArguments(c.line);
    EXPECT_EQ(TakeOwnSwitches(arguments).UpdateOnly, c.updateOnly) << c.what;
    EXPECT_EQ(arguments, c.left) << c.what;
  }
}

}  // namespace
}  // namespace vx
