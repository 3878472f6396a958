/*
 * Checks the conversion between calendar fields and 100-nanosecond ticks counted from 1601, and
 * the cut to the minute.
 */
#include "sys/file_time.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(FileTime, CivilRoundTripsAcrossEras) {
  // Includes tick zero, a date before 1970 and the leap day of 2000, a century year that has one.
  const CivilTime cases[] = {
      {1601, 1, 1, 0, 0, 0},     {1899, 12, 30, 0, 0, 0},    {1970, 1, 1, 0, 0, 0},
      {2000, 2, 29, 23, 59, 59}, {2107, 12, 31, 23, 59, 58}, {2026, 12, 15, 12, 30, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileTimeToCivil(CivilToFileTime(c)), c) << c.Year << "-" << c.Month << "-" << c.Day;
  }
}

TEST(FileTime, KnownAnchors) {
  // The Unix epoch in FILETIME ticks, as Windows documents it.
  EXPECT_EQ(CivilToFileTime({1970, 1, 1, 0, 0, 0}), 116444736000000000LL);
  EXPECT_EQ(CivilToFileTime({1601, 1, 1, 0, 0, 0}), 0);
}

TEST(FileTime, CutToMinuteDropsSecondsAndFractions) {
  // The 1234567 ticks add about 0.12 seconds to 05:06:59, so the cut has both seconds and a
  // fraction to drop.
  const FileTime t = CivilToFileTime({2026, 3, 4, 5, 6, 59}) + 1234567;
  EXPECT_EQ(FileTimeToCivil(CutToMinute(t)), (CivilTime{2026, 3, 4, 5, 6, 0}));
  EXPECT_EQ(CutToMinute(CutToMinute(t)), CutToMinute(t));
}

}  // namespace
}  // namespace vx
