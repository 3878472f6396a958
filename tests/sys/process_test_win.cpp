#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/temp_folder.h"
#include "sys/executable_path.h"
#include "sys/files.h"
#include "sys/process.h"
#include "sys/scoped_handles_win.h"

namespace vx {
namespace {

constexpr char kReportVariable[] = "VX_SYS_CHILD_REPORT";

// Wine accepts a priority class at creation but starts every process at
// normal priority, so there the class cannot be observed.
bool RunsUnderWine() {
  const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Runs only as a child started by the tests below (this same program with a
// filter): it writes how it was started to the file named in the
// environment, in one rename so the parent never reads half a report.
TEST(ProcessChild, ReportsHowItWasStarted) {
  const char* report = std::getenv(kReportVariable);
  if (report == nullptr) GTEST_SKIP() << "only runs as a started child";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  ::GetStartupInfoA(&startup);
  std::string text =
      std::to_string(startup.dwFlags & STARTF_USESHOWWINDOW) + "," + std::to_string(startup.wShowWindow);
  if (!RunsUnderWine()) text += "," + std::to_string(::GetPriorityClass(::GetCurrentProcess()));
  WriteWholeFile(std::string(report) + ".tmp", text);
  RenameFile(std::string(report) + ".tmp", report);
}

// Waits, bounded, for a file the child writes. A shell's redirection creates
// the file before the command writes to it: an empty file is no answer yet.
std::optional<std::string> WaitForFile(const std::string& path) {
  for (int i = 0; i < 200; ++i) {
    if (auto bytes = ReadWholeFile(path); bytes && !bytes->empty()) return bytes;
    ::Sleep(50);
  }
  return std::nullopt;
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.Valid()); }
  void TearDown() override { ::SetEnvironmentVariableA(kReportVariable, nullptr); }
  test::TempFolder dir_;
};

TEST_F(ProcessTest, ChildSeesPriorityAndWindowOptions) {
  struct Case {
    const char* name;
    ProcessPriority priority;
    StartWindow window;
    std::string expectedWindow;
    DWORD expectedClass;
  };
  const Case cases[] = {
      {"idle and hidden", ProcessPriority::Idle, StartWindow::Hide, "1," + std::to_string(SW_HIDE),
       IDLE_PRIORITY_CLASS},
      {"normal and shown", ProcessPriority::Normal, StartWindow::Show, "1," + std::to_string(SW_SHOW),
       NORMAL_PRIORITY_CLASS},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string report = dir_ / ("report" + std::to_string(++round) + ".txt");
    // The child inherits this process's environment.
    ASSERT_TRUE(::SetEnvironmentVariableA(kReportVariable, report.c_str()));
    const std::string command =
        "\"" + ExecutablePath() + "\" --gtest_filter=ProcessChild.ReportsHowItWasStarted";
    auto process = StartProcess(command, c.priority, c.window);
    ASSERT_TRUE(process.has_value());
    EXPECT_NE(process->Id(), 0u);
    std::string expected = c.expectedWindow;
    if (!RunsUnderWine()) expected += "," + std::to_string(c.expectedClass);
    EXPECT_EQ(WaitForFile(report), std::optional<std::string>(expected));
  }
}

TEST_F(ProcessTest, CommandShellRunsHiddenAtIdlePriority) {
  const std::string marker = dir_ / "ran.txt";
  auto process =
      StartProcess("cmd.exe /c echo ran>\"" + marker + "\"", ProcessPriority::Idle, StartWindow::Hide);
  ASSERT_TRUE(process.has_value());
  process->WaitForInputIdle();  // a console program is never input-idle: must not hang
  const auto written = WaitForFile(marker);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->substr(0, 3), "ran");
}

TEST_F(ProcessTest, MissingProgramFailsToStart) {
  EXPECT_FALSE(
      StartProcess("vx-no-such-program-4711.exe", ProcessPriority::Normal, StartWindow::Show).has_value());
  EXPECT_FALSE(StartProcess("\"" + (dir_ / "missing.exe") + "\" /x", ProcessPriority::Idle, StartWindow::Hide)
                   .has_value());
}

}  // namespace
}  // namespace vx
