// What the close-time steps leave in the run log, for real under Windows:
// every process start with its command line and result or error code, and
// the fall-back to the backup copy.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "finish/close_time_steps.h"
#include "finish_fixture_win.h"
#include "support/captured_log.h"
#include "support/recorded_messages.h"
#include "sys/files.h"
#include "sys/process.h"

namespace vx {
namespace {

using namespace std::chrono_literals;
using test::AppFolder;
using test::CapturedLog;

// Severity and message of each line of `area`, error codes as "error N".
std::vector<std::string> Lines(CapturedLog& log, const std::string& area) {
  // The result keeps log order, and lines from other areas are dropped, so comparing the whole
  // list catches a missing, extra or misplaced line.
  std::vector<std::string> out;
  for (const auto& line : log.Lines()) {
    if (line.Area != area) continue;
    // The system's text in parentheses after a code is optional in the pattern, so "error 5" and
    // "error 5 (some text)" both become "error N". Expected lines then hold no system-specific
    // code or text.
    std::string message =
        std::regex_replace(line.Message, std::regex(R"(error \d+( \([^)]*\))?)"), "error N");
    // Process ids differ from run to run: "process 4120" becomes "process N".
    message = std::regex_replace(message, std::regex(R"(process \d+)"), "process N");
    out.push_back(line.Severity + " " + message);
  }
  return out;
}

TEST(FinishLog, FailedStepsAndTheFallBackToTheBackupCopy) {
  AppFolder app;
  RunSettings state = app.Settings("Main.exe");
  RunResults results;
  // Without this flag the run has no updater to replace, and the script line expected below would
  // have no cause.
  results.SelfUpdate = true;
  // The fallback applies only to a main program this run installed.
  results.InstalledNames = {"Main.exe"};
  ASSERT_TRUE(::CreateDirectoryA((app / "TEMP.BAT").c_str(), nullptr));  // cannot be written
  ASSERT_TRUE(test::WriteFileBytes(app / "midas.dll", "not a library"));
  ASSERT_TRUE(test::WriteFileBytes(app / "Main.exe", "not a program\r\n"));
  ASSERT_TRUE(::CreateDirectoryA((app / "Backup").c_str(), nullptr));
  ASSERT_TRUE(test::CopyTestProgram("vxtest_mainprog.exe", app / "Backup\\Main.exe"));
  test::RecordedMessages messages;

  CapturedLog log;
  // Version 5.1 passes the midas.dll gate, so the step gets as far as trying to load the text
  // file.
  FinishRunOnSystem(state, results, messages, OsVersion{5, 1});
  // Two blanks stand before the arrow: one ends the command line, which has no parameters here,
  // the other belongs to " -> ". The same text serves both start lines, since the backup copy is
  // started from the main program's own path.
  const std::string start = "start main program: \"" + app.Dir() + "Main.exe\"  -> ";
  EXPECT_EQ(Lines(log, "finish"),
            (std::vector<std::string>{
                "WARN self-replacement script " + app.Dir() + "TEMP.BAT not written: error N",
                "WARN midas.dll: could not be loaded, not registered",
                "WARN " + start + "failed, error N",
                "INFO " + start + "started, process N",
                "WARN main program did not start: its backup copy was moved back and started",
            }));
  // The backup copy really started.
  EXPECT_TRUE(test::WaitUntil([&] { return test::PathExists(app / "Main.exe.runs.txt"); }, 30s));
}

// The opposite case: the script is written and started, then midas.dll is passed over, then the
// main program starts directly, with no backup needed.
TEST(FinishLog, TheScriptAndTheMainProgramStart) {
  AppFolder app;
  ASSERT_TRUE(test::CopyTestProgram("vxtest_mainprog.exe", app / "Main.exe"));
  RunSettings state = app.Settings("Main.exe", "/x");
  RunResults results;
  results.SelfUpdate = true;
  ASSERT_TRUE(test::WriteFileBytes(state.ExePath, "old updater"));
  ASSERT_TRUE(::CreateDirectoryA((app / "Update").c_str(), nullptr));
  // The staged copy lies in Update under the updater's own file name, ready for the script to move
  // over the old one.
  ASSERT_TRUE(test::WriteFileBytes(app / "Update\\VxUpdate.exe", "new updater"));
  test::RecordedMessages messages;

  CapturedLog log;
  // Version 10.0 fails the midas.dll gate, which gives the "nothing to register" line.
  FinishRunOnSystem(state, results, messages, OsVersion{10, 0});
  // The script path stands in two pairs of quotes because /S makes the interpreter strip the outer
  // pair; the inner pair keeps blanks in the folder together. /V:OFF keeps "!" in the path
  // literal.
  EXPECT_EQ(Lines(log, "finish"),
            (std::vector<std::string>{
                "INFO start self-replacement script: \"" + CommandInterpreterPath() + "\" /V:OFF /S /C \"\"" +
                    app.Dir() + "TEMP.BAT\"\" -> started, process N",
                "INFO midas.dll: nothing to register (not Windows XP, no library, or known)",
                "INFO start main program: \"" + app.Dir() + "Main.exe\" /x -> started, process N",
                "INFO main program started and ready for input",
            }));
  // Deleting itself is the script's last command, so its disappearance shows that it ran to the
  // end.
  EXPECT_TRUE(test::WaitUntil([&] { return !test::PathExists(app / "TEMP.BAT"); }, 60s));
}

}  // namespace
}  // namespace vx
