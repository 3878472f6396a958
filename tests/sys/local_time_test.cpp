#include "sys/local_time.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace vx {
namespace {

TEST(LocalTime, UtcToLocalAndBackIsTheSameInstant) {
  const CivilTime cases[] = {
      {2026, 1, 15, 3, 4, 5}, {2026, 7, 15, 12, 0, 0}, {1999, 12, 31, 23, 59, 59},
      {2000, 2, 29, 0, 0, 0}, {2038, 1, 19, 3, 14, 8}, {1980, 6, 1, 8, 30, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Year);
    const FileTime utc = CivilToFileTime(c);
    EXPECT_EQ(LocalToUtc(UtcToLocal(utc)), utc);
  }
}

TEST(LocalTime, FractionsAreDropped) {
  const FileTime utc = CivilToFileTime({2026, 3, 1, 10, 20, 30});
  EXPECT_EQ(UtcToLocal(utc + 9'999'999), UtcToLocal(utc));
}

// Runs in the second pass of this program (see extra.cmake), started in a
// zone with daylight saving; VX_TEST_ZONE_OFFSETS gives "winter,summer"
// offsets in minutes east of UTC.
TEST(LocalTime, FollowsTheZoneOfTheRun) {
  const char* offsets = std::getenv("VX_TEST_ZONE_OFFSETS");
  if (offsets == nullptr) GTEST_SKIP() << "only in the run with a fixed zone";
  int winter = 0;
  int summer = 0;
  ASSERT_EQ(std::sscanf(offsets, "%d,%d", &winter, &summer), 2);
  struct Case {
    CivilTime utc;
    int offsetMinutes;
  };
  const Case cases[] = {
      {{2026, 1, 15, 12, 0, 0}, winter},
      {{2026, 7, 15, 12, 0, 0}, summer},
      {{2026, 12, 31, 23, 30, 0}, winter},  // the local date is already the next year
      {{1999, 8, 1, 6, 45, 10}, summer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utc.Month);
    const FileTime utc = CivilToFileTime(c.utc);
    const CivilTime local = FileTimeToCivil(utc + c.offsetMinutes * kTicksPerMinute);
    EXPECT_EQ(UtcToLocal(utc), local);
    EXPECT_EQ(LocalToUtc(local), utc);
  }
}

TEST(LocalTime, NowIsPlausible) {
  const FileTime now = NowUtc();
  EXPECT_GT(now, CivilToFileTime({2020, 1, 1, 0, 0, 0}));
  EXPECT_LT(now, CivilToFileTime({2200, 1, 1, 0, 0, 0}));
  EXPECT_LE(now, NowUtc());
}

}  // namespace
}  // namespace vx
