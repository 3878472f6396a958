/*
 * Checks how ScaleBarForControl fits a 64-bit maximum and position into the int range of a
 * progress control. Pairs within the range pass unchanged, while a larger maximum shrinks both
 * figures together, so the bar keeps its proportion. Positions are held between 0 and the largest
 * int, even when the maximum is 0.
 */
#include "window/bar_scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace vx {
namespace {

// Kept as 64 bits so that kIntMax + 1 in the table is 2147483648 and not an int overflow; halved,
// it gives 1073741824.
constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();

TEST(BarScale, ValuesAreScaledOnlyWhenTheMaximumPassesTheControlRange) {
  struct Case {
    const char* what;
    std::int64_t max, position;
    int wantMax, wantPosition;
  } cases[] = {
      {"start", 100, 0, 100, 0},
      {"fits exactly", kIntMax, kIntMax, static_cast<int>(kIntMax), static_cast<int>(kIntMax)},
      {"unknown length keeps a zero range", 0, 4096, 0, 4096},
      {"one past the range halves both", kIntMax + 1, kIntMax + 1, static_cast<int>((kIntMax + 1) / 2),
       static_cast<int>((kIntMax + 1) / 2)},
      {"negative position is shown empty", 100, -5, 100, 0},
      // Saturated totals: the divisor must not overflow on the way.
      {"largest total, empty", std::numeric_limits<std::int64_t>::max(), 0, static_cast<int>(kIntMax) - 1, 0},
      {"largest total, full", std::numeric_limits<std::int64_t>::max(),
       std::numeric_limits<std::int64_t>::max(), static_cast<int>(kIntMax) - 1,
       static_cast<int>(kIntMax) - 1},
  };
  for (const auto& c : cases) {
    const auto got = ScaleBarForControl({c.max, c.position});
    EXPECT_EQ(got.Max, c.wantMax) << c.what;
    EXPECT_EQ(got.Position, c.wantPosition) << c.what;
  }
}

TEST(BarScale, LargeTotalsKeepProportionAndFullMeansFull) {
  const std::int64_t max = 100 + 3 * 4'000'000'000LL;  // three 4 GB files and the initial 100
  // max - 100 is the sum of the three files alone, without the initial 100.
  for (std::int64_t position : {std::int64_t{0}, max / 4, max / 2, max - 100, max}) {
    const auto got = ScaleBarForControl({max, position});
    ASSERT_GT(got.Max, 0);
    EXPECT_LE(got.Position, got.Max);
    const double want = static_cast<double>(position) / static_cast<double>(max);
    const double shown = static_cast<double>(got.Position) / got.Max;
    // The tolerance covers integer rounding: one step in a range of 2,000,000,000 is only 5e-10.
    EXPECT_NEAR(shown, want, 1e-6) << "position " << position;
  }
  const auto full = ScaleBarForControl({max, max});
  EXPECT_EQ(full.Position, full.Max);
}

TEST(BarScale, PositionBeyondAnUnknownLengthIsClampedToTheControl) {
  // A server without a length sets the maximum to 0 while bytes keep coming.
  const auto got = ScaleBarForControl({0, 6'000'000'000});
  EXPECT_EQ(got.Max, 0);
  EXPECT_EQ(got.Position, static_cast<int>(kIntMax));
}

}  // namespace
}  // namespace vx
