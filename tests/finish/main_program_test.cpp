/*
 * Checks the exact command line built for the main program: folder and name inside one pair of
 * quotes, parameters appended unchanged.
 */
#include <gtest/gtest.h>

#include "finish/main_program.h"

namespace vx {
namespace {

TEST(MainProgramCommandLine, QuotedPathBlankThenParameters) {
  EXPECT_EQ(MainProgramCommandLine("C:\\App\\", "Main.exe", ""), "\"C:\\App\\Main.exe\" ");
  EXPECT_EQ(MainProgramCommandLine("C:\\My App\\", "Main.exe", "/u:x \"a b\""),
            "\"C:\\My App\\Main.exe\" /u:x \"a b\"");
  // An empty name still gives the quoted folder and the blank.
  EXPECT_EQ(MainProgramCommandLine("C:\\App\\", "", ""), "\"C:\\App\\\" ");
}

}  // namespace
}  // namespace vx
