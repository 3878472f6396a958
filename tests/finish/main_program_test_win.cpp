// Starting the main program for real: its command line and current folder as
// it records them, the wait until it is idle, and the fall-back to the
// backup copy.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/texts.h"
#include "finish/close_time_steps.h"
#include "finish_fixture_win.h"
#include "support/recorded_messages.h"
#include "sys/code_page.h"

namespace vx {
namespace {

using namespace std::chrono_literals;
using test::AppFolder;
using test::PathExists;
using test::ReadFileOrEmpty;

constexpr char kDelayVariable[] = "VXTEST_MAINPROG_IDLE_DELAY_MS";
// Long enough that a starter that does not wait returns well before the
// program is ready.
constexpr char kIdleDelay[] = "2500";

std::string CurrentFolder() {
  char folder[MAX_PATH * 2] = {};
  const DWORD length = ::GetCurrentDirectoryA(sizeof folder, folder);
  return std::string(folder, length);
}

// Runs the test in another current folder than the application folder, to
// show that the main program inherits the updater's.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::string& folder) : previous_(CurrentFolder()) {
    ::SetCurrentDirectoryA(folder.c_str());
  }
  ~ScopedCurrentFolder() { ::SetCurrentDirectoryA(previous_.c_str()); }

 private:
  std::string previous_;
};

TEST(MainProgramStart, CommandLineAndCurrentFolderAsRecorded) {
  const struct {
    const char* mainProgram;
    const char* params;
  } cases[] = {
      {"Main.exe", ""},
      {"Main.exe", "-user=kim \"two words\" 100%"},
      {"\xc6\xc4\xc0\xcf Main.exe", "/x"},  // a double-byte name with a blank
  };
  for (const auto& c : cases) {
    AppFolder app(" app");
    AppFolder elsewhere;
    ASSERT_TRUE(test::CopyTestProgram("vxtest_mainprog.exe", app / c.mainProgram));
    const RunSettings state = app.Settings(c.mainProgram, c.params);
    RunResults results;
    test::RecordedMessages messages;
    {
      ScopedCurrentFolder cwd(elsewhere.Dir());
      EXPECT_EQ(LaunchMainProgram(state, results, messages), LaunchOutcome::Started) << c.mainProgram;
    }
    // Waited until idle: the start is already recorded.
    const std::string expected = "\"" + app.Dir() + c.mainProgram + "\" " + c.params + "\t" +
                                 elsewhere.Dir().substr(0, elsewhere.Dir().size() - 1) + "\n";
    EXPECT_EQ(ReadFileOrEmpty(app / (std::string(c.mainProgram) + ".runs.txt")), expected) << c.mainProgram;
    EXPECT_TRUE(messages.RunMessages.empty());
  }
}

TEST(MainProgramStart, WaitsUntilTheProgramIsIdle) {
  AppFolder app;
  ASSERT_TRUE(test::CopyTestProgram("vxtest_mainprog.exe", app / "Main.exe"));
  test::ScopedEnvironment delay(kDelayVariable, kIdleDelay);
  test::RecordedMessages messages;
  EXPECT_EQ(LaunchMainProgram(app.Settings("Main.exe"), RunResults{}, messages), LaunchOutcome::Started);
  // The marker is made just before the program's message loop: only a
  // starter that waited for input idle can see it on return.
  EXPECT_TRUE(PathExists(app / "Main.exe.ready"));
}

TEST(MainProgramStart, MissingProgramNamesIt) {
  AppFolder app;
  const struct {
    std::string mainProgram;
    std::wstring prefix;
  } cases[] = {
      {"Main.exe", L"Main.exe"},
      {"", L""},
      {"\xc6\xc4\xc0\xcf.exe", WideFromKorean("\xc6\xc4\xc0\xcf") + L".exe"},
  };
  for (const auto& c : cases) {
    test::RecordedMessages messages;
    EXPECT_EQ(LaunchMainProgram(app.Settings(c.mainProgram), RunResults{}, messages), LaunchOutcome::Missing);
    ASSERT_EQ(messages.RunMessages.size(), 1u);
    EXPECT_EQ(messages.RunMessages[0], c.prefix + WideFromKorean(texts::kProgramMissingSuffix));
  }
}

TEST(MainProgramStart, UnstartableProgramFallsBackToTheBackupWithoutWaiting) {
  AppFolder app;
  ASSERT_TRUE(test::WriteFileBytes(app / "Main.exe", "not a program\r\n"));
  ASSERT_TRUE(::CreateDirectoryA((app / "Backup").c_str(), nullptr));
  ASSERT_TRUE(test::CopyTestProgram("vxtest_mainprog.exe", app / "Backup\\Main.exe"));
  const std::string backupBytes = ReadFileOrEmpty(app / "Backup\\Main.exe");
  test::ScopedEnvironment delay(kDelayVariable, kIdleDelay);
  test::RecordedMessages messages;
  RunSettings state = app.Settings("Main.exe", "-p");
  RunResults results;
  results.InstalledNames = {"lib.dll", "MAIN.EXE"};  // this run put it in place

  EXPECT_EQ(LaunchMainProgram(state, results, messages), LaunchOutcome::StartedFromBackup);
  // Returned before the program became idle.
  EXPECT_FALSE(PathExists(app / "Main.exe.ready"));
  EXPECT_TRUE(messages.RunMessages.empty());
  // Moved, not copied.
  EXPECT_FALSE(PathExists(app / "Backup\\Main.exe"));
  EXPECT_TRUE(ReadFileOrEmpty(app / "Main.exe") == backupBytes);

  // And it really runs, with the same command line.
  EXPECT_TRUE(test::WaitUntil([&] { return PathExists(app / "Main.exe.ready"); }, 30s));
  EXPECT_EQ(ReadFileOrEmpty(app / "Main.exe.runs.txt").rfind("\"" + app.Dir() + "Main.exe\" -p\t", 0), 0u);
}

TEST(MainProgramStart, UnstartableProgramWithoutUsableBackupShowsNothing) {
  const struct {
    const char* label;
    bool backupFolder;
    bool backupCopy;
    bool installedThisRun;
  } cases[] = {
      {"no backup folder", false, false, true},
      {"backup folder without the program", true, false, true},
      // A program this run did not replace (one that needs elevation, say)
      // keeps its place: its backup copy is older than what is installed.
      {"not installed by this run", true, true, false},
  };
  for (const auto& c : cases) {
    AppFolder app;
    ASSERT_TRUE(test::WriteFileBytes(app / "Main.exe", "not a program\r\n"));
    if (c.backupFolder) {
      ASSERT_TRUE(::CreateDirectoryA((app / "Backup").c_str(), nullptr));
    }
    if (c.backupCopy) {
      ASSERT_TRUE(test::CopyTestProgram("vxtest_mainprog.exe", app / "Backup\\Main.exe"));
    }
    RunSettings state = app.Settings("Main.exe");
    RunResults results;
    if (c.installedThisRun) results.InstalledNames = {"Main.exe"};
    test::RecordedMessages messages;
    EXPECT_EQ(LaunchMainProgram(state, results, messages), LaunchOutcome::NoFallback) << c.label;
    EXPECT_TRUE(messages.RunMessages.empty()) << c.label;
    EXPECT_EQ(ReadFileOrEmpty(app / "Main.exe"), "not a program\r\n") << c.label;
    EXPECT_EQ(PathExists(app / "Backup\\Main.exe"), c.backupCopy) << c.label;
    EXPECT_FALSE(PathExists(app / "Main.exe.runs.txt")) << c.label;
  }
}

TEST(MainProgramStart, RefusedNameIsReportedMissingAndNeverStarted) {
  AppFolder app;
  AppFolder outside;
  // A program that exists, one folder up from the application folder.
  ASSERT_TRUE(test::CopyTestProgram("vxtest_mainprog.exe", outside / "Main.exe"));
  // Both folders sit side by side in the temporary folder.
  const std::string outsideDir = outside.Dir().substr(0, outside.Dir().size() - 1);
  const std::string upward = "..\\" + outsideDir.substr(outsideDir.find_last_of('\\') + 1) + "\\Main.exe";
  ASSERT_TRUE(PathExists(app / upward));
  RunSettings state = app.Settings(upward);
  RunResults results;
  state.MainProgramRefused = true;
  test::RecordedMessages messages;
  EXPECT_EQ(LaunchMainProgram(state, results, messages), LaunchOutcome::Missing);
  ASSERT_EQ(messages.RunMessages.size(), 1u);
  EXPECT_EQ(messages.RunMessages[0], WideFromAnsi(upward) + WideFromKorean(texts::kProgramMissingSuffix));
  EXPECT_FALSE(PathExists(outside / "Main.exe.runs.txt"));
}

TEST(MainProgramStart, UnstartableBackupIsReported) {
  AppFolder app;
  ASSERT_TRUE(test::WriteFileBytes(app / "Main.exe", "not a program\r\n"));
  ASSERT_TRUE(::CreateDirectoryA((app / "Backup").c_str(), nullptr));
  ASSERT_TRUE(test::WriteFileBytes(app / "Backup\\Main.exe", "no program either\r\n"));
  // Read-only, as some copies arrive: the fallback still puts the backup in place.
  ASSERT_TRUE(::SetFileAttributesA((app / "Main.exe").c_str(), FILE_ATTRIBUTE_READONLY));
  test::RecordedMessages messages;
  RunSettings state = app.Settings("Main.exe");
  RunResults results;
  results.InstalledNames = {"Main.exe"};
  EXPECT_EQ(LaunchMainProgram(state, results, messages), LaunchOutcome::NotStartable);
  ASSERT_EQ(messages.RunMessages.size(), 1u);
  EXPECT_EQ(messages.RunMessages[0], L"Main.exe" + WideFromKorean(texts::kProgramNotStartableSuffix));
  EXPECT_EQ(ReadFileOrEmpty(app / "Main.exe"), "no program either\r\n");
  EXPECT_FALSE(PathExists(app / "Backup\\Main.exe"));
}

}  // namespace
}  // namespace vx
