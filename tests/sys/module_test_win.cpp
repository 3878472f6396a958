/*
 * Runs RegisterServerLibrary on libraries that succeed, fail, lack the export or cannot be loaded,
 * then checks that none stays loaded.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "sys/module.h"
#include "sys_fixture_win.h"

namespace vx {
namespace {

TEST(RegisterServer, OutcomeOfEachKindOfLibrary) {
  const std::string folder = test::ProgramFolder();
  struct Case {
    std::string path;
    RegisterServerResult expected;
  };
  // kernel32.dll loads but has no registration export, which separates NoExport from LoadFailed.
  const Case cases[] = {
      {folder + "vxtest_sys_register_ok.dll", RegisterServerResult::Registered},
      {folder + "vxtest_sys_register_fail.dll", RegisterServerResult::Failed},
      {"kernel32.dll", RegisterServerResult::NoExport},
      {folder + "missing-library.dll", RegisterServerResult::LoadFailed},
      {folder + "wintest_sys.exe.missing", RegisterServerResult::LoadFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(RegisterServerLibrary(c.path), c.expected);
  }
  // Every library is freed again after the call.
  EXPECT_EQ(::GetModuleHandleA((folder + "vxtest_sys_register_ok.dll").c_str()), nullptr);
  // A null handle shows that the library is freed even when its registration fails.
  EXPECT_EQ(::GetModuleHandleA((folder + "vxtest_sys_register_fail.dll").c_str()), nullptr);
}

}  // namespace
}  // namespace vx
