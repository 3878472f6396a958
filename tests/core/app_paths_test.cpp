/*
 * Checks, by tables of input and expected text, how a program's path yields its folder and how a
 * file name gets another extension.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/app_paths.h"

namespace vx {
namespace {

struct PathCase {
  std::string input;
  std::string expected;
};

// A drive without a backslash gains one: "C:Upd.exe" gives "C:\".
TEST(FolderOfPath, KeepsTheFinalBackslash) {
  const PathCase cases[] = {
      {"C:\\Apps\\Main\\Upd.exe", "C:\\Apps\\Main\\"},
      {"C:\\Upd.exe", "C:\\"},
      {"C:Upd.exe", "C:\\"},
      {"\\\\server\\share\\Upd.exe", "\\\\server\\share\\"},
      {"C:\\\xc7\xc1\xb7\xce\\Upd.exe", "C:\\\xc7\xc1\xb7\xce\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(paths::FolderOfPath(c.input), c.expected) << c.input;
}

// Only a dot in the last path part counts, so the one in the folder a.b stays untouched.
TEST(ChangeExtension, ReplacesOrAppends) {
  const PathCase cases[] = {
      {"Upd.exe", "Upd.ini"},
      {"Upd", "Upd.ini"},
      {"Upd.", "Upd.ini"},
      {"my.upd.EXE", "my.upd.ini"},
      {"C:\\a.b\\Upd", "C:\\a.b\\Upd.ini"},
  };
  for (const auto& c : cases) EXPECT_EQ(paths::ChangeExtension(c.input, ".ini"), c.expected) << c.input;
}

}  // namespace
}  // namespace vx
