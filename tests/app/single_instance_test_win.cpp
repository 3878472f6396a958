// The real VxUpdate.exe started twice: the second instance ends at once and
// brings the first one's window to the front.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/instance_name.h"
#include "support/install_folder_win.h"
#include "support/program_run_win.h"
#include "support/scripted_server.h"

namespace vx::test {
namespace {

TEST(SingleInstance, SecondStartEndsAtOnceAndBringsTheFirstWindowToTheFront) {
  InstallFolder folder;
  ASSERT_TRUE(CopyProgramTo(folder.ExePath())) << ProgramPath();
  OracleClient oracle(folder.Path() + "oracle");
  // The server takes the first request and stays silent, so the first
  // instance keeps running.
  ScriptedServer server([](ScriptedConnection& c) {
    c.ReadRequest();
    c.Pause(std::chrono::seconds(60));
  });
  folder.WriteSettings("[PROGRAM]\r\nMAINPROGRAM=main.exe\r\n[SERVER]\r\nURL=" + server.Url() +
                       "\r\n[LIST]\r\nslow.dll=\r\n");

  Process first(folder.ExePath());
  ASSERT_TRUE(first.Started()) << "error " << first.StartError();
  const HWND form = WaitForVisibleForm(std::chrono::seconds(30));
  ASSERT_NE(form, nullptr) << "the first instance shows its window";
  DWORD owner = 0;
  ::GetWindowThreadProcessId(form, &owner);
  EXPECT_EQ(owner, first.Id());

  Bystander bystander;
  ::SetForegroundWindow(bystander.window);
  PumpFor(std::chrono::milliseconds(300));
  EXPECT_NE(::GetForegroundWindow(), form) << "someone else holds the foreground first";

  Process second(folder.ExePath());
  ASSERT_TRUE(second.Started()) << "error " << second.StartError();
  ASSERT_TRUE(second.EndsWithin(15000)) << "the second instance ends at once";
  EXPECT_EQ(second.ExitCode(), 0u);

  HWND foreground = nullptr;
  for (int i = 0; i < 100 && foreground != form; ++i) {
    PumpFor(std::chrono::milliseconds(50));
    foreground = ::GetForegroundWindow();
  }
  EXPECT_EQ(foreground, form) << "the first window came to the front";
  EXPECT_FALSE(first.EndsWithin(0)) << "the first instance runs on";
  EXPECT_EQ(::FindWindowExW(nullptr, form, L"TVxUpdateMainForm", nullptr), nullptr) << "only one window";
}

TEST(SingleInstance, WithoutAWindowTheSecondStartEndsSilently) {
  InstallFolder folder;
  ASSERT_TRUE(CopyProgramTo(folder.ExePath())) << ProgramPath();
  folder.WriteSettings("[PROGRAM]\r\nMAINPROGRAM=main.exe\r\n[SERVER]\r\nURL=http://127.0.0.1:9/\r\n");
  // This test holds the folder's mutex, as a first instance would before its
  // window exists.
  HANDLE mutex = ::CreateMutexA(nullptr, TRUE, InstanceMutexName(folder.Path()).c_str());
  ASSERT_NE(mutex, nullptr);
  ASSERT_NE(::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

  Process second(folder.ExePath());
  ASSERT_TRUE(second.Started()) << "error " << second.StartError();
  const bool ended = second.EndsWithin(15000);
  ::ReleaseMutex(mutex);
  ::CloseHandle(mutex);
  ASSERT_TRUE(ended) << "no window, no message: it just ends";
  EXPECT_EQ(second.ExitCode(), 0u);
  EXPECT_EQ(::FindWindowW(L"TVxUpdateMainForm", nullptr), nullptr);
  EXPECT_EQ(::GetFileAttributesA((folder.Path() + "Update").c_str()), INVALID_FILE_ATTRIBUTES)
      << "nothing of the run happened";
}

TEST(SingleInstance, AnUpdaterInAnotherFolderRunsBeside) {
  InstallFolder folder;
  ASSERT_TRUE(CopyProgramTo(folder.ExePath())) << ProgramPath();
  OracleClient oracle(folder.Path() + "oracle");
  ScriptedServer server([](ScriptedConnection& c) {
    c.ReadRequest();
    c.Pause(std::chrono::seconds(60));
  });
  folder.WriteSettings("[PROGRAM]\r\nMAINPROGRAM=main.exe\r\n[SERVER]\r\nURL=" + server.Url() +
                       "\r\n[LIST]\r\nslow.dll=\r\n");
  // Another program's updater runs: its folder's mutex is held, and so is
  // the single name every updater once shared.
  HANDLE other = ::CreateMutexA(nullptr, TRUE, InstanceMutexName(folder.Path() + "other\\").c_str());
  ASSERT_NE(other, nullptr);
  HANDLE oldName = ::CreateMutexA(nullptr, TRUE, "VxUpdate_Qz");
  ASSERT_NE(oldName, nullptr);

  Process run(folder.ExePath());
  ASSERT_TRUE(run.Started()) << "error " << run.StartError();
  const HWND form = WaitForVisibleForm(std::chrono::seconds(30));
  for (HANDLE mutex : {other, oldName}) {
    ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
  }
  ASSERT_NE(form, nullptr) << "the updater runs beside the other one";
  DWORD owner = 0;
  ::GetWindowThreadProcessId(form, &owner);
  EXPECT_EQ(owner, run.Id());
}

}  // namespace
}  // namespace vx::test
