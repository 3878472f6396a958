// The self-replacement script run for real by the command interpreter.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "finish/close_time_steps.h"
#include "finish/self_update_script.h"
#include "finish_fixture_win.h"
#include "support/recorded_messages.h"
#include "sys/code_page.h"
#include "sys/current_folder.h"
#include "sys/files.h"
#include "sys/process.h"

namespace vx {
namespace {

using namespace std::chrono_literals;
using test::AppFolder;
using test::PathExists;
using test::ReadFileOrEmpty;

bool ProcessEnded(unsigned long id) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, id);
  if (process == nullptr) return true;
  const bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  ::CloseHandle(process);
  return ended;
}

std::string CurrentFolder() {
  char folder[MAX_PATH * 2] = {};
  const DWORD length = ::GetCurrentDirectoryA(sizeof folder, folder);
  return std::string(folder, length);
}

TEST(SelfUpdate, ScriptReplacesTheExecutableAfterItsProcessEnded) {
  // Blanks, "%", "!", "^" and a double-byte name in the path: the
  // interpreter must take them all literally.
  const char* suffixes[] = {" a b%PATH%c", " \xc6\xc4\xc0\xcf", " a!b^c", " x!^%PATH%!y"};
  for (const char* suffix : suffixes) {
    AppFolder app(suffix);
    RunSettings state = app.Settings("Main.exe");
    RunResults results;
    state.OwnName = "Upd.exe";
    state.ExePath = app / "Upd.exe";
    const std::string staged = app / "Update\\Upd.exe";
    const std::string script = app / "TEMP.BAT";

    // The running "updater": a stand-in that holds its executable a while.
    ASSERT_TRUE(test::CopyTestProgram("vxtest_mainprog.exe", state.ExePath));
    std::optional<StartedProcess> updater;
    {
      test::ScopedEnvironment delay("VXTEST_MAINPROG_IDLE_DELAY_MS", "3000");
      updater = StartProcess("\"" + state.ExePath + "\"", ProcessPriority::Normal, StartWindow::Show);
    }
    ASSERT_TRUE(updater.has_value());
    const unsigned long updaterId = updater->Id();
    updater.reset();  // handles closed; the process keeps running
    ASSERT_TRUE(test::WaitUntil([&] { return PathExists(state.ExePath + ".runs.txt"); }, 30s));

    ASSERT_TRUE(::CreateDirectoryA((app / "Update").c_str(), nullptr));
    ASSERT_TRUE(test::WriteFileBytes(staged, "the new updater"));
    const FileTime stagedTime = CivilToFileTime({2024, 2, 29, 13, 45, 0}) + 1234567;
    ASSERT_TRUE(SetLastWriteTime(staged, stagedTime));
    // An earlier, longer script is replaced, not appended to or kept.
    ASSERT_TRUE(test::WriteFileBytes(script, std::string(4000, 'x')));

    const std::string folderBefore = CurrentFolder();
    ASSERT_TRUE(MakeSelfUpdateBatch(state, staged, state.ExePath)) << suffix;
    EXPECT_EQ(CurrentFolder(), folderBefore) << suffix;
    // Until the stand-in exits the script keeps retrying the move.
    EXPECT_EQ(ReadFileOrEmpty(script), SelfUpdateScriptText(staged, state.ExePath, script)) << suffix;

    EXPECT_TRUE(test::WaitUntil(
        [&] { return !PathExists(script) && ReadFileOrEmpty(state.ExePath) == "the new updater"; }, 60s))
        << suffix;
    EXPECT_TRUE(ProcessEnded(updaterId)) << suffix;
    // Compared as a whole: a failure must not print the old executable.
    EXPECT_TRUE(ReadFileOrEmpty(state.ExePath) == "the new updater") << suffix;
    EXPECT_EQ(GetLastWriteTime(state.ExePath), std::optional<FileTime>(stagedTime)) << suffix;
    EXPECT_FALSE(PathExists(staged)) << suffix;
    EXPECT_FALSE(PathExists(script)) << suffix;
  }
}

// Opens the file as a virus scanner would: reading shared, deleting not.
HANDLE HoldWithoutDeleteSharing(const std::string& path) {
  return ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(SelfUpdate, LockedStagedCopyLeavesTheOldUpdaterAndTheNextScriptSucceeds) {
  AppFolder app;
  RunSettings state = app.Settings("Main.exe");
  RunResults results;
  state.OwnName = "Upd.exe";
  state.ExePath = app / "Upd.exe";
  const std::string staged = app / "Update\\Upd.exe";
  const std::string script = app / "TEMP.BAT";
  ASSERT_TRUE(test::WriteFileBytes(state.ExePath, "the old updater"));
  ASSERT_TRUE(::CreateDirectoryA((app / "Update").c_str(), nullptr));
  ASSERT_TRUE(test::WriteFileBytes(staged, "the new updater"));

  HANDLE held = HoldWithoutDeleteSharing(staged);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // Two tries instead of a minute's worth, so the give-up is seen quickly.
  ASSERT_TRUE(test::WriteFileBytes(script, SelfUpdateScriptText(staged, state.ExePath, script, 2)));
  ASSERT_TRUE(StartProcess("\"" + script + "\"", ProcessPriority::Normal, StartWindow::Hide).has_value());
  bool alwaysWhole = true;
  const bool gaveUp = test::WaitUntil(
      [&] {
        alwaysWhole &= ReadFileOrEmpty(state.ExePath) == "the old updater";
        return !PathExists(script);
      },
      60s);
  ::CloseHandle(held);
  ASSERT_TRUE(gaveUp) << "the script gives up after its tries";
  EXPECT_TRUE(alwaysWhole) << "the updater's name always held the whole old updater";
  EXPECT_TRUE(ReadFileOrEmpty(state.ExePath) == "the old updater");
  EXPECT_TRUE(ReadFileOrEmpty(staged) == "the new updater") << "the staged copy waits for the next run";

  // The next run's script, with nothing in the way.
  ASSERT_TRUE(MakeSelfUpdateBatch(state, staged, state.ExePath));
  EXPECT_TRUE(test::WaitUntil([&] { return !PathExists(script); }, 60s));
  EXPECT_TRUE(ReadFileOrEmpty(state.ExePath) == "the new updater");
  EXPECT_FALSE(PathExists(staged));
}

// Some sites switch delayed expansion on for every script in the registry;
// the interpreter started with /V:ON stands in for that here (Wine's reads
// no registry value for it). The script turns it off for itself, so "!" and
// "^" in the folder and the executable's names survive.
TEST(SelfUpdate, ScriptTurnsDelayedExpansionOffForItself) {
  AppFolder app(" a!b^c");
  const std::string exe = app / "Up!d^.exe";
  const std::string staged = app / "Update\\Up!d^.exe";
  const std::string script = app / "TEMP.BAT";
  ASSERT_TRUE(test::WriteFileBytes(exe, "the old updater"));
  ASSERT_TRUE(::CreateDirectoryA((app / "Update").c_str(), nullptr));
  ASSERT_TRUE(test::WriteFileBytes(staged, "the new updater"));
  ASSERT_TRUE(test::WriteFileBytes(script, SelfUpdateScriptText(staged, exe, script, 2)));
  {
    // By its bare name from within the folder: the command line itself then
    // holds no "!" for the interpreter to expand.
    const ScopedCurrentFolder inApp(app.Dir());
    ASSERT_TRUE(inApp.Entered());
    ASSERT_TRUE(StartProcess("\"" + CommandInterpreterPath() + "\" /V:ON /C TEMP.BAT",
                             ProcessPriority::Normal, StartWindow::Hide)
                    .has_value());
  }
  EXPECT_TRUE(test::WaitUntil([&] { return !PathExists(script); }, 60s));
  EXPECT_TRUE(ReadFileOrEmpty(exe) == "the new updater");
  EXPECT_FALSE(PathExists(staged));
}

TEST(SelfUpdate, ReadOnlyExecutableIsReplaced) {
  AppFolder app;
  RunSettings state = app.Settings("Main.exe");
  RunResults results;
  state.ExePath = app / "VxUpdate.exe";
  const std::string staged = app / "Update\\VxUpdate.exe";
  ASSERT_TRUE(test::WriteFileBytes(state.ExePath, "old"));
  ASSERT_TRUE(::SetFileAttributesA(state.ExePath.c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(::CreateDirectoryA((app / "Update").c_str(), nullptr));
  ASSERT_TRUE(test::WriteFileBytes(staged, "new"));
  const FileTime stagedTime = CivilToFileTime({2024, 2, 29, 13, 45, 0});
  ASSERT_TRUE(SetLastWriteTime(staged, stagedTime));

  ASSERT_TRUE(MakeSelfUpdateBatch(state, staged, state.ExePath));
  EXPECT_TRUE(test::WaitUntil([&] { return !PathExists(app / "TEMP.BAT"); }, 60s));
  EXPECT_EQ(ReadFileOrEmpty(state.ExePath), "new");
  EXPECT_EQ(GetLastWriteTime(state.ExePath), std::optional<FileTime>(stagedTime));
  EXPECT_FALSE(PathExists(staged));
}

}  // namespace
}  // namespace vx
