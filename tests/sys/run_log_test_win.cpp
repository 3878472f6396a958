// The run log against real Windows sharing rules: a log another program holds
// open without sharing is skipped, and an open log never stops its own name
// from being renamed.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/temp_folder.h"
#include "sys/files.h"
#include "sys/last_error.h"
#include "sys/run_log.h"
#include "sys/scoped_handles_win.h"

namespace vx {
namespace {

ScopedFileHandle HoldWithoutSharing(const std::string& path) {
  ScopedFileHandle handle(
      ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_TRUE(handle.Valid()) << path;
  return handle;
}

TEST(RunLogSharing, ALogHeldWithoutSharingIsSkippedAndTheErrorCodeKept) {
  test::TempFolder dir;
  const std::string path = dir / "VxUpdate.log";
  const std::string big(static_cast<std::size_t>(kRunLogRotateBytes) + 10, 'x');
  ASSERT_TRUE(WriteWholeFile(path, big));
  {
    ScopedFileHandle held = HoldWithoutSharing(path);
    RunLog log;
    ::SetLastError(ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(log.Open(path, LogLevel::Normal));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    log.Write(LogSeverity::Error, "run", "dropped");
    log.Close();
    EXPECT_FALSE(FileExists(path + ".1")) << "a held log cannot move aside";
  }
  EXPECT_EQ(ReadWholeFile(path), big);

  RunLog log;
  ASSERT_TRUE(log.Open(path, LogLevel::Normal)) << "released, the next run logs again";
  log.Close();
  EXPECT_EQ(FileSizeAt(path + ".1"), static_cast<std::int64_t>(big.size()));
}

TEST(RunLogSharing, AnOpenLogCanBeReadAndRenamed) {
  test::TempFolder dir;
  const std::string path = dir / "VxUpdate.log";
  RunLog log;
  ASSERT_TRUE(log.Open(path, LogLevel::Normal));
  log.Write(LogSeverity::Info, "run", "first");
  log.Flush();
  const auto whileOpen = ReadWholeFile(path);
  ASSERT_TRUE(whileOpen.has_value()) << "readable while the run writes it";
  EXPECT_NE(whileOpen->find("first"), std::string::npos);

  // A listed file may carry the log's name: the install pass must still be
  // able to move it.
  ASSERT_TRUE(CreateFolders(dir / "Backup"));
  EXPECT_TRUE(RenameFile(path, dir / "Backup\\VxUpdate.log")) << DescribeErrorCode(LastErrorCode());
  log.Write(LogSeverity::Info, "run", "after the move");
  log.Close();
}

TEST(LastError, SystemTextsForTheCodesAnInstallMeets) {
  for (unsigned long code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION}) {
    const std::string text = DescribeErrorCode(code);
    EXPECT_EQ(text.rfind("error " + std::to_string(code) + " (", 0), 0u) << text;
    EXPECT_EQ(text.back(), ')') << text;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  }
  EXPECT_EQ(DescribeErrorCode(0xDEADBEEF), "error 3735928559");
}

}  // namespace
}  // namespace vx
