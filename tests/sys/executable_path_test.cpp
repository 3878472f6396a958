/*
 * Checks that the running program's reported path contains the test binary's name and leads to an
 * existing file.
 */
#include <gtest/gtest.h>

#include <string>

#include "sys/executable_path.h"
#include "sys/files.h"

namespace vx {
namespace {

TEST(ExecutablePath, NamesThisTestProgram) {
  const std::string path = ExecutablePath();
  EXPECT_NE(path.find("test_sys"), std::string::npos) << path;
  EXPECT_TRUE(FileExists(path)) << path;
}

}  // namespace
}  // namespace vx
