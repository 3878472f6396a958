/*
 * Checks with two tables how a local copy is judged by its UTC time cut to the minute. The first
 * rule is one-sided: a copy is outdated only when the server's minute is later. The second wants
 * the same minute in both directions and, where size counts, the same size. A copy newer than its
 * source therefore passes the first rule and fails the second.
 */
#include "worker/source/freshness.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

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
  // One second can decide: 00:31:00 on the server against 00:30:59 locally is newer, while 58
  // seconds within one minute are not.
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

// The rule of a format-2 list: a local copy is current only when it is what
// its line describes, whether the list is newer or older than the copy.
TEST(ListDecision, CurrentOnlyWhenTheCopyIsWhatTheLineSays) {
  const FileTime line = CivilToFileTime({2024, 6, 1, 10, 20, 45});
  struct Case {
    const char* name;
    FileTime local;
    std::int64_t localSize;
    bool sizeCounts;
    bool current;
  };
  // The line's time is 10:20:45, so local times from 10:20:00 to 10:20:59 match and 10:21:45 does
  // not.
  const Case cases[] = {
      {"same second, same size", line, 100, true, true},
      {"same minute, earlier second (stamped by a run)", CutToMinute(line), 100, true, true},
      {"same minute, last second", CutToMinute(line) + 59 * kTicksPerSecond, 100, true, true},
      {"one minute newer: a later build, rolled back", line + kTicksPerMinute, 100, true, false},
      {"a year newer", line + 365LL * 24 * 60 * kTicksPerMinute, 100, true, false},
      {"one minute older: the list is newer", line - kTicksPerMinute, 100, true, false},
      {"same time, other size: changed by hand", line, 101, true, false},
      {"same time, empty copy", line, 0, true, false},
      {"text file: size does not count", line, 104, false, true},
      {"text file: time still counts", line + kTicksPerMinute, 100, false, false},
  };
  for (const Case& c : cases) {
    // The line's size is always 100, so the text file of 104 bytes passes only because its
    // sizeCounts is false.
    EXPECT_EQ(LocalCopyMatchesLine(line, 100, LocalCopy{c.local, c.localSize}, c.sizeCounts), c.current)
        << c.name;
  }
}

}  // namespace
}  // namespace vx
