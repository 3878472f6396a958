// The text of the self-replacement script, byte for byte.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "finish/self_update_script.h"

namespace vx {
namespace {

// The script with S, E and B standing for the quoted staged copy, executable
// and script, and N for the number of tries.
std::string ScriptWith(const std::string& s, const std::string& e, const std::string& b,
                       const std::string& n) {
  // The script moves the staged copy over the executable and takes the staged copy's absence as
  // success. ATTRIB clears read-only first, as MOVE would not overwrite such a file. After a
  // failed move it counts the try and PING serves as a pause of about a second. With N = 2, the
  // first failure sets VXTRY to 1 and loops; the second sets it to 2, and 2 GEQ 2 leads to DONE.
  // DEL comes last because the interpreter reads the script from its file while running it.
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

// One set of paths, given raw and as the script must show them. The quoted forms are written out
// by hand instead of coming from QuoteScriptPath, so an error there cannot hide in the expected
// text.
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

TEST(SelfUpdateScript, ExactBytes) {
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
    // The number of tries is left out here, which checks that it defaults to kSelfUpdateTries.
    EXPECT_EQ(SelfUpdateScriptText(c.staged, c.exe, c.script),
              ScriptWith(c.quotedStaged, c.quotedExe, c.quotedScript, std::to_string(kSelfUpdateTries)))
        << c.label;
  }
  // An explicit count replaces the default, and bare names are quoted as given, with no folder
  // added.
  EXPECT_EQ(SelfUpdateScriptText("S", "E", "B", 3), ScriptWith("\"S\"", "\"E\"", "\"B\"", "3"));
}

// A batch file reads "%%" as one literal "%", so each sign is doubled on its own: the two in
// "a%%b" become four. An empty path still gives a pair of quotes.
TEST(SelfUpdateScript, QuotesPathsForTheInterpreter) {
  EXPECT_EQ(QuoteScriptPath(""), "\"\"");
  EXPECT_EQ(QuoteScriptPath("%"), "\"%%\"");
  EXPECT_EQ(QuoteScriptPath("a%%b"), "\"a%%%%b\"");
  EXPECT_EQ(QuoteScriptPath("C:\\a b\\c"), "\"C:\\a b\\c\"");
}

}  // namespace
}  // namespace vx
