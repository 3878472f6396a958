// What the close-time steps and the alias step leave in the run log, for
// real under Windows: every process start with its command line and result
// or error code, the fall-back to the backup copy, and each outcome of the
// alias step.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "alias/tns_names.h"
#include "alias/tns_names_text.h"
#include "finish/close_time_steps.h"
#include "finish_fixture_win.h"
#include "oracle_keys_win.h"
#include "support/captured_log.h"
#include "support/recorded_messages.h"
#include "support/temp_folder.h"
#include "sys/files.h"
#include "sys/process.h"

namespace vx {
namespace {

using namespace std::chrono_literals;
using test::AppFolder;
using test::CapturedLog;

// Severity and message of each line of `area`, error codes as "error N".
std::vector<std::string> Lines(CapturedLog& log, const std::string& area) {
  std::vector<std::string> out;
  for (const auto& line : log.Lines()) {
    if (line.Area != area) continue;
    std::string message =
        std::regex_replace(line.Message, std::regex(R"(error \d+( \([^)]*\))?)"), "error N");
    message = std::regex_replace(message, std::regex(R"(process \d+)"), "process N");
    out.push_back(line.Severity + " " + message);
  }
  return out;
}

TEST(FinishLog, FailedStepsAndTheFallBackToTheBackupCopy) {
  AppFolder app;
  RunState state = app.State("Main.exe");
  state.SelfUpdate = true;
  // The fallback applies only to a main program this run installed.
  state.InstalledNames = {"Main.exe"};
  ASSERT_TRUE(::CreateDirectoryA((app / "TEMP.BAT").c_str(), nullptr));  // cannot be written
  ASSERT_TRUE(test::WriteFileBytes(app / "midas.dll", "not a library"));
  ASSERT_TRUE(test::WriteFileBytes(app / "Main.exe", "not a program\r\n"));
  ASSERT_TRUE(::CreateDirectoryA((app / "Backup").c_str(), nullptr));
  ASSERT_TRUE(test::CopyTestProgram("vxtest_mainprog.exe", app / "Backup\\Main.exe"));
  test::RecordedMessages messages;

  CapturedLog log;
  RunCloseSteps(state, messages, OsVersion{5, 1});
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

TEST(FinishLog, TheScriptAndTheMainProgramStart) {
  AppFolder app;
  ASSERT_TRUE(test::CopyTestProgram("vxtest_mainprog.exe", app / "Main.exe"));
  RunState state = app.State("Main.exe", "/x");
  state.SelfUpdate = true;
  ASSERT_TRUE(test::WriteFileBytes(state.ExePath, "old updater"));
  ASSERT_TRUE(::CreateDirectoryA((app / "Update").c_str(), nullptr));
  ASSERT_TRUE(test::WriteFileBytes(app / "Update\\VxUpdate.exe", "new updater"));
  test::RecordedMessages messages;

  CapturedLog log;
  RunCloseSteps(state, messages, OsVersion{10, 0});
  EXPECT_EQ(Lines(log, "finish"),
            (std::vector<std::string>{
                "INFO start self-replacement script: \"" + CommandInterpreterPath() + "\" /V:OFF /S /C \"\"" +
                    app.Dir() + "TEMP.BAT\"\" -> started, process N",
                "INFO midas.dll: nothing to register (not Windows XP, no library, or known)",
                "INFO start main program: \"" + app.Dir() + "Main.exe\" /x -> started, process N",
                "INFO main program started and ready for input",
            }));
  EXPECT_TRUE(test::WaitUntil([&] { return !test::PathExists(app / "TEMP.BAT"); }, 60s));
}

TEST(FinishLog, EachOutcomeOfTheAliasStep) {
  test::TempFolder client;
  const std::string home = client.Path() + "\\ora92";
  const std::string file = home + "\\network\\ADMIN\\TNSNames.ora";
  struct Case {
    const char* what;
    std::function<void(test::OracleKeys&, RunState&)> setUp;
    std::string expected;
  };
  const auto install = [&](test::OracleKeys& keys, bool withFolder) {
    ASSERT_TRUE(keys.Install(home));
    if (withFolder) {
      ASSERT_TRUE(CreateFolders(home + "\\network\\ADMIN"));
    }
  };
  // In this order: the file the "added" case writes is the one the next
  // cases find.
  const Case cases[] = {
      {"no client", [](test::OracleKeys&, RunState&) {}, "WARN no Oracle client home in the registry"},
      {"no folder", [&](test::OracleKeys& k, RunState&) { install(k, false); },
       "WARN no Oracle client: its folder " + home + "\\network\\ADMIN is missing"},
      {"added", [&](test::OracleKeys& k, RunState&) { install(k, true); },
       "INFO entry for SALES added to " + file},
      {"present", [&](test::OracleKeys& k, RunState&) { install(k, true); },
       "INFO " + file + " has an entry for SALES"},
      {"incomplete",
       [&](test::OracleKeys& k, RunState& s) {
         install(k, true);
         s.DbAlias = "OTHER";
         s.DbSID.clear();
       },
       "INFO no entry for \"OTHER\" in " + file + "; section DB is incomplete, none added"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::OracleKeys keys;
    test::TempFolder app;
    RunState state;
    state.AppDir = app.Path() + "\\";
    state.DbAlias = "SALES";
    state.DbHost = "10.1.2.3";
    state.DbPort = "1521";
    state.DbSID = "ORCL";
    c.setUp(keys, state);
    test::RecordedMessages messages;
    CapturedLog log;
    CheckTnsNames(state, messages);
    EXPECT_EQ(Lines(log, "alias"), std::vector<std::string>{c.expected});
  }

  // Held by another program without sharing: neither read nor written.
  test::OracleKeys keys;
  install(keys, true);
  HANDLE held = ::CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  RunState state;
  state.AppDir = client.Path() + "\\";
  state.DbAlias = "SALES";
  test::RecordedMessages messages;
  CapturedLog log;
  CheckTnsNames(state, messages);
  ::CloseHandle(held);
  const auto lines = Lines(log, "alias");
  EXPECT_EQ(lines, std::vector<std::string>{"WARN cannot read " + file + ": error N"});
  EXPECT_EQ(messages.StandardErrors.size(), 1u);
}

}  // namespace
}  // namespace vx
