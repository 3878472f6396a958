#include "worker/transfer_mode.h"

#include <gtest/gtest.h>

#include "worker/freshness.h"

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

struct FreshCase {
  const char* What;
  FileTime Remote;
  FileTime Local;
  bool Current;
};

TEST(Freshness, ComparesUtcMinutes) {
  const FileTime day = CivilToFileTime({2024, 6, 1, 0, 0, 0});
  const FileTime m = kTicksPerMinute;
  const FileTime s = kTicksPerSecond;
  const FreshCase cases[] = {
      {"same minute, server later seconds", day + 30 * m + 59 * s, day + 30 * m + 1 * s, true},
      {"same minute exactly", day + 30 * m, day + 30 * m, true},
      {"server one minute later", day + 31 * m, day + 30 * m + 59 * s, false},
      {"server earlier", day, day + 30 * m, true},
      // On a 12-hour clock 23:30 and 12:30 read as 11:30 and 12:30 after noon.
      {"23:30 server against 12:30 local", day + 23 * 60 * m + 30 * m, day + 12 * 60 * m + 30 * m, false},
      {"00:30 server against 11:30 local", day + 30 * m, day + 11 * 60 * m + 30 * m, true},
      {"next day", day + 24 * 60 * m, day + 23 * 60 * m + 59 * m, false},
      {"no Last-Modified (1899)", ZeroDateTime(), day, true},
  };
  for (const FreshCase& c : cases) {
    EXPECT_EQ(LocalCopyIsCurrent(c.Remote, c.Local), c.Current) << c.What;
  }
}

}  // namespace
}  // namespace vx
