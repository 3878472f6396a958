// The real VxUpdate.exe started twice: the second instance ends at once and
// brings the first one's window to the front; the lock is the folder's own
// file, which no named object elsewhere can stand in for.
#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/app_paths.h"
#include "support/install_folder_win.h"
#include "support/program_run_win.h"
#include "support/scripted_server.h"
#include "sys/lock_file.h"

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
  // This test holds the folder's lock, as a first instance would before its
  // window exists.
  ASSERT_TRUE(::CreateDirectoryA(paths::StagingFolder(folder.Path()).c_str(), nullptr));
  LockFile lock(paths::InstanceLock(folder.Path()));
  ASSERT_EQ(lock.Outcome(), LockFile::State::Held) << lock.Why();

  Process second(folder.ExePath());
  ASSERT_TRUE(second.Started()) << "error " << second.StartError();
  ASSERT_TRUE(second.EndsWithin(15000)) << "no window, no message: it just ends";
  EXPECT_EQ(second.ExitCode(), 0u);
  EXPECT_EQ(::FindWindowW(L"TVxUpdateMainForm", nullptr), nullptr);
  EXPECT_EQ(::GetFileAttributesA(paths::BackupFolder(folder.Path()).c_str()), INVALID_FILE_ATTRIBUTES)
      << "nothing of the run happened";
}

// Named objects anyone can make, held with an access list that denies
// everyone (the names updaters once locked with among them), and another
// folder's lock: none of them stops this folder's updater.
TEST(SingleInstance, NoNamedObjectAndNoOtherFolderStopsTheRun) {
  InstallFolder folder;
  ASSERT_TRUE(CopyProgramTo(folder.ExePath())) << ProgramPath();
  OracleClient oracle(folder.Path() + "oracle");
  ScriptedServer server([](ScriptedConnection& c) {
    c.ReadRequest();
    c.Pause(std::chrono::seconds(60));
  });
  folder.WriteSettings("[PROGRAM]\r\nMAINPROGRAM=main.exe\r\n[SERVER]\r\nURL=" + server.Url() +
                       "\r\n[LIST]\r\nslow.dll=\r\n");
  const std::string other = folder.Path() + "other\\";
  ASSERT_TRUE(::CreateDirectoryA(other.c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryA(paths::StagingFolder(other).c_str(), nullptr));
  LockFile otherLock(paths::InstanceLock(other));
  ASSERT_EQ(otherLock.Outcome(), LockFile::State::Held) << otherLock.Why();

  SECURITY_ATTRIBUTES denyAll{sizeof denyAll, nullptr, FALSE};
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(D;;GA;;;WD)", SDDL_REVISION_1,
                                                                     &denyAll.lpSecurityDescriptor, nullptr));
  std::vector<HANDLE> squatted;
  for (const char* prefix : {"Global\\", "Local\\", ""}) {
    for (const char* stem : {"VxUpdate_Qz", "VxUpdate_Qz_0123456789abcdef"}) {
      const std::string name = std::string(prefix) + stem;
      HANDLE mutex = ::CreateMutexA(&denyAll, TRUE, name.c_str());
      // Wine keeps one namespace for Global\ and Local\: the second name
      // is the first one's, which denies even its maker a new handle.
      if (mutex == nullptr) {
        ASSERT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << name;
        continue;
      }
      squatted.push_back(mutex);
    }
  }
  ::LocalFree(denyAll.lpSecurityDescriptor);

  Process run(folder.ExePath());
  ASSERT_TRUE(run.Started()) << "error " << run.StartError();
  const HWND form = WaitForVisibleForm(std::chrono::seconds(30));
  for (HANDLE mutex : squatted) ::CloseHandle(mutex);
  ASSERT_NE(form, nullptr) << "the updater runs beside them";
  DWORD owner = 0;
  ::GetWindowThreadProcessId(form, &owner);
  EXPECT_EQ(owner, run.Id());
  EXPECT_TRUE(LockFileIsHeld(paths::InstanceLock(folder.Path()))) << "the run holds its folder's lock";
}

// A scheduled update-only run that meets a running updater waits for it
// and then does its run.
TEST(SingleInstance, AnUpdateOnlyStartWaitsForTheRunningOne) {
  InstallFolder folder;
  ASSERT_TRUE(CopyProgramTo(folder.ExePath())) << ProgramPath();
  folder.WriteSettings("[PROGRAM]\r\nMAINPROGRAM=main.exe\r\n[SERVER]\r\nURL=http://127.0.0.1:9/\r\n");
  ASSERT_TRUE(::CreateDirectoryA(paths::StagingFolder(folder.Path()).c_str(), nullptr));
  auto lock = std::make_unique<LockFile>(paths::InstanceLock(folder.Path()));
  ASSERT_EQ(lock->Outcome(), LockFile::State::Held) << lock->Why();

  Process scheduled(folder.ExePath(), "/vxupdate-only");
  ASSERT_TRUE(scheduled.Started()) << "error " << scheduled.StartError();
  EXPECT_FALSE(scheduled.EndsWithin(3000)) << "it waits while the lock is held";
  EXPECT_EQ(::GetFileAttributesA(paths::BackupFolder(folder.Path()).c_str()), INVALID_FILE_ATTRIBUTES)
      << "and does nothing meanwhile";
  lock.reset();
  ASSERT_TRUE(scheduled.EndsWithin(40000)) << "it runs once the lock is free, and ends";
  EXPECT_NE(::GetFileAttributesA(paths::BackupFolder(folder.Path()).c_str()), INVALID_FILE_ATTRIBUTES)
      << "its run prepared the folders";
}

}  // namespace
}  // namespace vx::test
