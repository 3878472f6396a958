// The rule of a format-2 list: a local copy is current only when it is what
// its line describes, whether the list is newer or older than the copy.
#include <gtest/gtest.h>

#include "worker/freshness.h"

namespace vx {
namespace {

TEST(ListDecision, CurrentOnlyWhenTheCopyIsWhatTheLineSays) {
  const FileTime line = CivilToFileTime({2024, 6, 1, 10, 20, 45});
  struct Case {
    const char* name;
    FileTime local;
    std::int64_t localSize;
    bool sizeCounts;
    bool current;
  };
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
    EXPECT_EQ(LocalCopyMatchesLine(line, 100, LocalCopy{c.local, c.localSize}, c.sizeCounts), c.current)
        << c.name;
  }
}

}  // namespace
}  // namespace vx
