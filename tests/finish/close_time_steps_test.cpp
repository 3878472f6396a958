// The close-time steps where no other process is needed: the message for a
// missing main program, and no midas.dll step off Windows XP.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/texts.h"
#include "finish/close_time_steps.h"
#include "support/recorded_messages.h"
#include "sys/code_page.h"

namespace vx {
namespace {

// A folder that exists, in the program's path form (ending in the separator).
std::string ExistingAppDir() {
  std::string dir = std::filesystem::temp_directory_path().string();
  if (dir.empty() || (dir.back() != '\\' && dir.back() != '/')) dir += '\\';
  return dir;
}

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
    RunSettings state;
    RunResults results;
    state.AppDir = ExistingAppDir();
    state.MainProgram = c.mainProgram;
    test::RecordedMessages messages;
    EXPECT_EQ(LaunchMainProgram(state, results, messages), LaunchOutcome::Missing) << c.mainProgram;
    ASSERT_EQ(messages.RunMessages.size(), 1u) << c.mainProgram;
    EXPECT_EQ(messages.RunMessages[0], c.expectedPrefix + WideFromKorean(texts::kProgramMissingSuffix));
    EXPECT_EQ(messages.RunMessages[0].front() == L' ', c.expectedPrefix.empty());
    EXPECT_TRUE(messages.StandardErrors.empty());
  }
}

TEST(CloseSteps, OtherSystemsNeverTouchMidas) {
  // No midas.dll check at all off Windows XP: with a missing main program the
  // only message is the one about the program.
  RunSettings state;
  RunResults results;
  state.AppDir = ExistingAppDir();
  state.MainProgram = "vx-finish-no-such-program.exe";
  test::RecordedMessages messages;
  FinishRunOnSystem(state, results, messages, OsVersion{6, 1});
  ASSERT_EQ(messages.RunMessages.size(), 1u);
  EXPECT_EQ(messages.RunMessages[0],
            L"vx-finish-no-such-program.exe" + WideFromKorean(texts::kProgramMissingSuffix));
}

}  // namespace
}  // namespace vx
