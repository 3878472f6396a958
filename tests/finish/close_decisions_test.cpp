// The decisions of the close-time steps that need no other process: the
// script text, the midas.dll gate, the main program's command line, and the
// missing-program message.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/texts.h"
#include "finish/close_time_steps.h"
#include "finish/main_program.h"
#include "finish/midas_gate.h"
#include "finish/self_update_script.h"
#include "support/recorded_messages.h"
#include "sys/code_page.h"

namespace vx {
namespace {

// The script with S, E and B standing for the quoted staged copy, executable
// and script, and N for the number of tries.
std::string ScriptWith(const std::string& s, const std::string& e, const std::string& b,
                       const std::string& n) {
  // A move that works takes the staged copy away, so the second IF NOT EXIST is the test for
  // success; the first one leaves at once when nothing is staged. ATTRIB comes before MOVE because
  // a read-only target would refuse to be replaced. With n = 3, VXTRY goes 1, 2, 3 and the third
  // failed move jumps to DONE, which makes three tries with two PING pauses of about a second
  // between them. The script deletes itself last, when no line is left to read.
  return "@ECHO OFF\r\n"
         "SETLOCAL DisableDelayedExpansion\r\n"
         "SET VXTRY=0\r\n"
         ":TRY\r\n"
         "IF NOT EXIST " +
         s +
         " GOTO DONE\r\n"
         "ATTRIB -R " +
         e +
         " >NUL 2>NUL\r\n"
         "MOVE /Y " +
         s + " " + e +
         " >NUL 2>NUL\r\n"
         "IF NOT EXIST " +
         s +
         " GOTO DONE\r\n"
         "SET /A VXTRY+=1\r\n"
         "IF %VXTRY% GEQ " +
         n +
         " GOTO DONE\r\n"
         "PING -n 2 127.0.0.1 >NUL\r\n"
         "GOTO TRY\r\n"
         ":DONE\r\n"
         "DEL /F " +
         b + " >NUL 2>NUL\r\n";
}

// Pairs the raw paths with their quoted forms, both written out by hand. The expected text
// therefore does not depend on QuoteScriptPath, and a quoting error cannot cancel itself out.
struct ScriptCase {
  const char* label;
  std::string staged;
  std::string exe;
  std::string script;
  // As they must stand in the script.
  std::string quotedStaged;
  std::string quotedExe;
  std::string quotedScript;
};

// Compares the whole script as one string, so line ends, blanks and the order of commands all
// count.
TEST(SelfUpdateScript, ExactBytes) {
  // The same folder recurs in all three paths of a case, so a quoting rule that missed one of them
  // would show. In the double-byte case each hex escape ends at a backslash; a hex digit placed
  // right after it would be read as part of the escape.
  const std::vector<ScriptCase> cases = {
      {"plain", "C:\\App\\Update\\VxUpdate.exe", "C:\\App\\VxUpdate.exe", "C:\\App\\TEMP.BAT",
       "\"C:\\App\\Update\\VxUpdate.exe\"", "\"C:\\App\\VxUpdate.exe\"", "\"C:\\App\\TEMP.BAT\""},
      {"blanks stay inside the quotes", "C:\\Program Files\\My App\\Update\\Vx Update.exe",
       "C:\\Program Files\\My App\\Vx Update.exe", "C:\\Program Files\\My App\\TEMP.BAT",
       "\"C:\\Program Files\\My App\\Update\\Vx Update.exe\"", "\"C:\\Program Files\\My App\\Vx Update.exe\"",
       "\"C:\\Program Files\\My App\\TEMP.BAT\""},
      {"every percent sign doubled, also a variable-like pair", "D:\\100%\\%PATH%\\Update\\u.exe",
       "D:\\100%\\%PATH%\\u.exe", "D:\\100%\\%PATH%\\TEMP.BAT", "\"D:\\100%%\\%%PATH%%\\Update\\u.exe\"",
       "\"D:\\100%%\\%%PATH%%\\u.exe\"", "\"D:\\100%%\\%%PATH%%\\TEMP.BAT\""},
      {"double-byte names pass through unchanged", "C:\\\xc6\xc4\xc0\xcf\\Update\\A.exe",
       "C:\\\xc6\xc4\xc0\xcf\\A.exe", "C:\\\xc6\xc4\xc0\xcf\\TEMP.BAT",
       "\"C:\\\xc6\xc4\xc0\xcf\\Update\\A.exe\"", "\"C:\\\xc6\xc4\xc0\xcf\\A.exe\"",
       "\"C:\\\xc6\xc4\xc0\xcf\\TEMP.BAT\""},
      {"! and ^ stay as they are", "C:\\a!b^c\\Update\\u!^.exe", "C:\\a!b^c\\u!^.exe", "C:\\a!b^c\\TEMP.BAT",
       "\"C:\\a!b^c\\Update\\u!^.exe\"", "\"C:\\a!b^c\\u!^.exe\"", "\"C:\\a!b^c\\TEMP.BAT\""},
  };
  for (const ScriptCase& c : cases) {
    // Called without a count, the function must fall back on kSelfUpdateTries.
    EXPECT_EQ(SelfUpdateScriptText(c.staged, c.exe, c.script),
              ScriptWith(c.quotedStaged, c.quotedExe, c.quotedScript, std::to_string(kSelfUpdateTries)))
        << c.label;
  }
  // A count of 3 passed explicitly must reach the GEQ line in place of the default.
  EXPECT_EQ(SelfUpdateScriptText("S", "E", "B", 3), ScriptWith("\"S\"", "\"E\"", "\"B\"", "3"));
}

// Inside a batch file two percent signs stand for one, so each sign is doubled on its own, even
// next to another: the two in a%%b become four. An empty path still yields a pair of quotes, which
// keeps its place as an argument.
TEST(SelfUpdateScript, QuotesPathsForTheInterpreter) {
  EXPECT_EQ(QuoteScriptPath(""), "\"\"");
  EXPECT_EQ(QuoteScriptPath("%"), "\"%%\"");
  EXPECT_EQ(QuoteScriptPath("a%%b"), "\"a%%%%b\"");
  EXPECT_EQ(QuoteScriptPath("C:\\a b\\c"), "\"C:\\a b\\c\"");
}

// Windows XP is version 5.1, and both numbers have to match. 5.0 and 5.2 are its neighbours with
// the right major, 4.1 and 6.1 have the right minor, and 1.5 would pass only if the two were
// swapped.
TEST(MidasGate, OnlyWindowsXp) {
  const struct {
    OsVersion version;
    bool expected;
  } cases[] = {
      {{5, 1}, true},  {{5, 0}, false},  {{5, 2}, false}, {{6, 1}, false},
      {{4, 1}, false}, {{10, 0}, false}, {{0, 0}, false}, {{1, 5}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsMidasSystem(c.version), c.expected) << c.version.Major << "." << c.version.Minor;
  }
}

// The name may stand anywhere in a value name and in any case, so Midas.Dll.bak counts as known
// while midas.dl and midas.ocx do not. In the full path case the match is the second entry, so the
// search has to go on past a first name that fails.
TEST(MidasGate, SharedDllsValueNames) {
  const struct {
    const char* label;
    std::vector<std::string> names;
    bool known;
  } cases[] = {
      {"no value names", {}, false},
      {"other libraries", {"C:\\WINDOWS\\system32\\msvbvm60.dll", "C:\\x\\midas.ocx"}, false},
      {"plain name", {"midas.dll"}, true},
      {"full path in capitals", {"C:\\A\\B", "C:\\PROGRAM FILES\\COMMON FILES\\BORLAND\\MIDAS.DLL"}, true},
      {"mixed case inside a longer name", {"C:\\old\\Midas.Dll.bak"}, true},
      {"prefix of the name only", {"C:\\x\\midas.dl"}, false},
      {"double-byte bytes next to the name", {"C:\\\xc6\xc4\xc0\xcf\\MIDAS.DLL"}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SharedDllsKnowMidas(c.names), c.known) << c.label;
  }
}

// The blank after the closing quote stays even when there are no parameters. Parameters are passed
// on as given, with their own quotes. Folder and name are joined without adding a separator, so
// the folder must already end in one; with an empty name the quoted part is just the folder.
TEST(MainProgramCommandLine, QuotedPathBlankThenParameters) {
  EXPECT_EQ(MainProgramCommandLine("C:\\App\\", "Main.exe", ""), "\"C:\\App\\Main.exe\" ");
  EXPECT_EQ(MainProgramCommandLine("C:\\My App\\", "Main.exe", "/u:x \"a b\""),
            "\"C:\\My App\\Main.exe\" /u:x \"a b\"");
  EXPECT_EQ(MainProgramCommandLine("C:\\App\\", "", ""), "\"C:\\App\\\" ");
}

// A folder that exists, in the program's path form (ending in the separator).
std::string ExistingAppDir() {
  // The library may return the folder with or without a final separator, so one is added only when
  // needed: C:\Temp becomes C:\Temp\. The empty test comes first because back() on an empty string
  // is undefined.
  std::string dir = std::filesystem::temp_directory_path().string();
  if (dir.empty() || (dir.back() != '\\' && dir.back() != '/')) dir += '\\';
  return dir;
}

// Both cases end as Missing, with one message made of the program name and a fixed suffix.
TEST(LaunchMainProgram, MissingProgramIsReportedByName) {
  const struct {
    const char* mainProgram;
    std::wstring expectedPrefix;
  } cases[] = {
      {"vx-finish-no-such-program.exe", L"vx-finish-no-such-program.exe"},
      // AppDir itself is a folder, not a file: the text begins with the blank.
      {"", L""},
  };
  for (const auto& c : cases) {
    // State and messages are new for each case, so the count of one below cannot include a message
    // from the case before.
    RunState state;
    state.AppDir = ExistingAppDir();
    state.MainProgram = c.mainProgram;
    test::RecordedMessages messages;
    EXPECT_EQ(LaunchMainProgram(state, messages), LaunchOutcome::Missing) << c.mainProgram;
    // ASSERT rather than EXPECT: the lines after it read element 0, which must exist.
    ASSERT_EQ(messages.RunMessages.size(), 1u) << c.mainProgram;
    EXPECT_EQ(messages.RunMessages[0], c.expectedPrefix + WideFromKorean(texts::kProgramMissingSuffix));
    // The suffix brings its own leading blank, so the text starts with a blank exactly when the
    // name is empty.
    EXPECT_EQ(messages.RunMessages[0].front() == L' ', c.expectedPrefix.empty());
    EXPECT_TRUE(messages.StandardErrors.empty());
  }
}

TEST(CloseSteps, OtherSystemsNeverTouchMidas) {
  // No midas.dll check at all off Windows XP: with a missing main program the
  // only message is the one about the program.
  RunState state;
  state.AppDir = ExistingAppDir();
  state.MainProgram = "vx-finish-no-such-program.exe";
  test::RecordedMessages messages;
  // Version 6.1 is passed in, so the result does not depend on the system the test runs on.
  RunCloseSteps(state, messages, OsVersion{6, 1});
  ASSERT_EQ(messages.RunMessages.size(), 1u);
  EXPECT_EQ(messages.RunMessages[0],
            L"vx-finish-no-such-program.exe" + WideFromKorean(texts::kProgramMissingSuffix));
}

}  // namespace
}  // namespace vx
