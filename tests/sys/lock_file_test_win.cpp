// The single-instance lock file under the real file API: one holder at a
// time, nothing left behind, and nothing planted at its name taken for a
// holder.
#include "sys/lock_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/temp_folder.h"

namespace vx {
namespace {

bool Exists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(LockFile, OneHolderAtATimeAndNothingLeftBehind) {
  test::TempFolder folder;
  const std::string path = folder / "vxupdate.lock";
  {
    LockFile first(path);
    ASSERT_EQ(first.Outcome(), LockFile::State::Held) << first.Why();
    EXPECT_TRUE(LockFileIsHeld(path));
    LockFile second(path);
    EXPECT_EQ(second.Outcome(), LockFile::State::HeldElsewhere);
    // A reader that shares everything still meets the holder's refusal.
    EXPECT_EQ(
        ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, 0, nullptr),
        INVALID_HANDLE_VALUE);
  }
  EXPECT_FALSE(Exists(path)) << "deleted as the holder closed it";
  EXPECT_FALSE(LockFileIsHeld(path));
  LockFile again(path);
  EXPECT_EQ(again.Outcome(), LockFile::State::Held) << again.Why();
}

TEST(LockFile, AFileLeftByAPowerCutIsTakenOver) {
  test::TempFolder folder;
  const std::string path = folder / "vxupdate.lock";
  HANDLE stale = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(stale, INVALID_HANDLE_VALUE);
  ::CloseHandle(stale);
  EXPECT_FALSE(LockFileIsHeld(path));
  {
    LockFile lock(path);
    EXPECT_EQ(lock.Outcome(), LockFile::State::Held) << lock.Why();
  }
  EXPECT_FALSE(Exists(path));
}

// What someone who can write the folder may put at the lock's name: never
// a holder, never a wait, and what the program holds dear stays.
TEST(LockFile, WhatIsPlantedAtTheNameIsNeverAHolder) {
  test::TempFolder folder;
  const std::string path = folder / "vxupdate.lock";
  const std::string program = folder / "program.exe";
  HANDLE file = ::CreateFileA(program.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(file, "MZ", 2, &written, nullptr);
  ::CloseHandle(file);

  struct Plant {
    const char* what;
    bool (*make)(const std::string& path, const std::string& program);
    // A read-only file is refused on Windows; Wine under a superuser opens
    // it all the same and takes it over. Neither waits or stops the run.
    bool mayBeTakenOver;
  };
  const Plant plants[] = {
      {"a folder",
       [](const std::string& p, const std::string&) { return !!::CreateDirectoryA(p.c_str(), nullptr); },
       false},
      {"a read-only file",
       [](const std::string& p, const std::string&) {
         HANDLE h = ::CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_READONLY,
                                  nullptr);
         if (h == INVALID_HANDLE_VALUE) return false;
         ::CloseHandle(h);
         return true;
       },
       true},
      {"another name of the program",
       [](const std::string& p, const std::string& prog) {
         return !!::CreateHardLinkA(p.c_str(), prog.c_str(), nullptr);
       },
       false},
  };
  for (const Plant& plant : plants) {
    ASSERT_TRUE(plant.make(path, program)) << plant.what;
    {
      LockFile lock(path);
      if (!(plant.mayBeTakenOver && lock.Outcome() == LockFile::State::Held)) {
        EXPECT_EQ(lock.Outcome(), LockFile::State::NotTaken) << plant.what;
        EXPECT_NE(lock.Why().find(path), std::string::npos) << plant.what << ": " << lock.Why();
      }
    }
    EXPECT_FALSE(LockFileIsHeld(path)) << plant.what;
    EXPECT_TRUE(Exists(program)) << plant.what;
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::RemoveDirectoryA(path.c_str());
    ::DeleteFileA(path.c_str());
  }
  HANDLE check =
      ::CreateFileA(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(check, INVALID_HANDLE_VALUE);
  char bytes[4] = {};
  DWORD read = 0;
  ::ReadFile(check, bytes, sizeof bytes, &read, nullptr);
  ::CloseHandle(check);
  EXPECT_EQ(std::string(bytes, read), "MZ") << "the program's bytes stay";
}

TEST(LockFile, AMissingFolderIsNotAHolder) {
  test::TempFolder folder;
  LockFile lock(folder / "no such folder\\vxupdate.lock");
  EXPECT_EQ(lock.Outcome(), LockFile::State::NotTaken);
}

}  // namespace
}  // namespace vx
