/*
 * Checks that a UTC time survives the trip to local time and back, that fractions of a second are
 * lost on the way, and that the clock gives a believable date. No time zone is written into the
 * expected values.
 */
#include "sys/local_time.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(LocalTime, UtcToLocalAndBackIsTheSameInstant) {
  // Includes a leap day and 2038-01-19 03:14:08, the first second that a signed 32-bit Unix time
  // cannot hold.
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
  // A tick is 100 ns, so this is one tick short of a full second.
  EXPECT_EQ(UtcToLocal(utc + 9'999'999), UtcToLocal(utc));
}

TEST(LocalTime, NowIsPlausible) {
  const FileTime now = NowUtc();
  EXPECT_GT(now, CivilToFileTime({2020, 1, 1, 0, 0, 0}));
  EXPECT_LT(now, CivilToFileTime({2200, 1, 1, 0, 0, 0}));
  // Two readings may fall on the same tick, so equal is allowed.
  EXPECT_LE(now, NowUtc());
}

}  // namespace
}  // namespace vx
