// The chaining of the close-time steps, for real under Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "core/texts.h"
#include "finish/close_time_steps.h"
#include "finish/self_update_script.h"
#include "finish_fixture_win.h"
#include "support/recorded_messages.h"
#include "sys/code_page.h"
#include "sys/files.h"
#include "sys/process.h"

namespace vx {
namespace {

using namespace std::chrono_literals;
using test::AppFolder;
using test::PathExists;
using test::ReadFileOrEmpty;

// The flag in the results decides, not the file on disk: a staged copy is present here, yet no
// script is written and the copy stays where it was.
TEST(CloseSteps, NoScriptWithoutPendingSelfUpdate) {
  AppFolder app;
  ASSERT_TRUE(test::CopyTestProgram("vxtest_mainprog.exe", app / "Main.exe"));
  ASSERT_TRUE(::CreateDirectoryA((app / "Update").c_str(), nullptr));
  ASSERT_TRUE(test::WriteFileBytes(app / "Update\\VxUpdate.exe", "staged but not flagged"));
  RunSettings state = app.Settings("Main.exe");
  RunResults results;
  results.SelfUpdate = false;
  test::RecordedMessages messages;
  FinishRun(state, results, messages);
  EXPECT_FALSE(PathExists(app / "TEMP.BAT"));
  EXPECT_TRUE(PathExists(app / "Update\\VxUpdate.exe"));
  // Checked with no waiting, so the started program must have written its file by the time
  // FinishRun returns.
  EXPECT_TRUE(PathExists(app / "Main.exe.runs.txt"));  // the main program still starts
  EXPECT_TRUE(messages.RunMessages.empty());
}

TEST(CloseSteps, ScriptIsInPlaceBeforeTheMainProgramStarts) {
  AppFolder app;
  ASSERT_TRUE(test::CopyTestProgram("vxtest_mainprog.exe", app / "Main.exe"));
  RunSettings state = app.Settings("Main.exe");
  RunResults results;
  results.SelfUpdate = true;
  // The stand-in executable is held open, so the script keeps retrying its
  // move until the test lets go.
  ASSERT_TRUE(test::WriteFileBytes(state.ExePath, "old updater"));
  // Sharing for reading only means nobody can replace or delete the file while this handle is
  // open. Each MOVE fails, the staged copy stays, and the script goes round again.
  HANDLE held = ::CreateFileA(state.ExePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(::CreateDirectoryA((app / "Update").c_str(), nullptr));
  ASSERT_TRUE(test::WriteFileBytes(app / "Update\\VxUpdate.exe", "new updater"));

  test::RecordedMessages messages;
  FinishRun(state, results, messages);
  EXPECT_TRUE(messages.RunMessages.empty());
  EXPECT_TRUE(PathExists(app / "Main.exe.runs.txt"));
  // The script removes itself only at its end, so finding it here shows that it is still retrying
  // after the main program has started.
  EXPECT_TRUE(PathExists(app / "TEMP.BAT"));
  ::CloseHandle(held);

  // The script's disappearance marks its last command, so the move is over by then. It would also
  // vanish after running out of tries; the content check on the next line tells the two endings
  // apart.
  EXPECT_TRUE(test::WaitUntil([&] { return !PathExists(app / "TEMP.BAT"); }, 60s));
  EXPECT_EQ(ReadFileOrEmpty(state.ExePath), "new updater");
}

// Makes all three steps fail in one run: a folder blocks the script, midas.dll cannot be loaded,
// and Main.exe is never copied in. Three messages in step order show that no failure ends the
// chain.
TEST(CloseSteps, EveryStepRunsWhenEarlierOnesFail) {
  AppFolder app;
  RunSettings state = app.Settings("Main.exe");
  RunResults results;
  results.SelfUpdate = true;
  // A folder where the script should go: it cannot be written.
  ASSERT_TRUE(::CreateDirectoryA((app / "TEMP.BAT").c_str(), nullptr));
  // Plain text is not a loadable library, which leads to the load message and not the one about a
  // missing export.
  ASSERT_TRUE(test::WriteFileBytes(app / "midas.dll", "not a library"));
  test::RecordedMessages messages;

  // Version 5.1 opens the midas.dll gate on whatever system runs the test.
  FinishRunOnSystem(state, results, messages, OsVersion{5, 1});

  ASSERT_EQ(messages.RunMessages.size(), 3u);
  EXPECT_EQ(messages.RunMessages[0], WideFromKorean(texts::kSelfUpdateScriptFailed));
  EXPECT_EQ(messages.RunMessages[1], WideFromKorean(texts::kMidasLoadFailed));
  EXPECT_EQ(messages.RunMessages[2], L"Main.exe" + WideFromKorean(texts::kProgramMissingSuffix));
  EXPECT_TRUE(messages.StandardErrors.empty());
}

// Here the library does load but lacks the export, so the second message differs from the test
// above. The program is present and adds no message of its own.
TEST(CloseSteps, MainProgramStartsAfterFailedSteps) {
  AppFolder app;
  ASSERT_TRUE(test::CopyTestProgram("vxtest_mainprog.exe", app / "Main.exe"));
  ASSERT_TRUE(test::CopyTestProgram("vxtest_plaindll.dll", app / "midas.dll"));
  RunSettings state = app.Settings("Main.exe", "-after");
  RunResults results;
  results.SelfUpdate = true;
  ASSERT_TRUE(::CreateDirectoryA((app / "TEMP.BAT").c_str(), nullptr));
  // A cancelled run finishes the same way: the steps never see the cancel request.
  test::RecordedMessages messages;

  FinishRunOnSystem(state, results, messages, OsVersion{5, 1});

  ASSERT_EQ(messages.RunMessages.size(), 2u);
  EXPECT_EQ(messages.RunMessages[0], WideFromKorean(texts::kSelfUpdateScriptFailed));
  EXPECT_EQ(messages.RunMessages[1], WideFromKorean(texts::kMidasNoExport));
  // rfind with position 0 can match only at the very start, so this is a starts-with test. The tab
  // in the expected text ends the command line, which proves that nothing follows -after.
  EXPECT_EQ(ReadFileOrEmpty(app / "Main.exe.runs.txt").rfind("\"" + app.Dir() + "Main.exe\" -after\t", 0),
            0u);
}

}  // namespace
}  // namespace vx
