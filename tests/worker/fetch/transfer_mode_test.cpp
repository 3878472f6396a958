#include "worker/fetch/transfer_mode.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

struct ModeCase {
  const char* Name;
  const char* TextFileExt;
  bool Text;
};

TEST(TransferMode, ExtensionFoundInsideTheTextList) {
  const ModeCase cases[] = {
      {"readme.txt", ".txt.ini", true},
      {"VxUpdate.INI", ".txt.ini", true},  // lower-cased before the test
      {"a.txt", ".TXT", true},             // the list is lower-cased too
      {"setup.in", ".txt.ini", true},      // substring of ".ini"
      {"notes.t", ".txt.ini", true},       // substring of ".txt"
      {"app.exe", ".txt.ini", false},
      {"Makefile", ".txt.ini", false},        // no extension: binary
      {"archive.tar.gz", ".txt.ini", false},  // only the last extension counts
      {"data.txt.bin", ".txt.ini", false},
      {"a.txt", "", false},
      {"trailingdot.", ".txt.ini", true},  // "." alone occurs in the list
      {"trailingdot.", "txt", false},
  };
  for (const ModeCase& c : cases) {
    EXPECT_EQ(IsTextTransfer(c.Name, c.TextFileExt), c.Text) << c.Name << " in " << c.TextFileExt;
  }
}

}  // namespace
}  // namespace vx
