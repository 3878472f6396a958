#include "window/form_layout.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(FormLayout, FiguresScaleFromNinetySixDpiToTheNearestPixel) {
  struct Case {
    int value, dpi, want;
  } cases[] = {
      {500, 96, 500},  {212, 96, 212},  // the design's own DPI leaves every figure alone
      {500, 120, 625}, {212, 120, 265}, {12, 120, 15}, {5, 120, 6},  // 6.25
      {500, 144, 750}, {27, 144, 41},                                // 40.5 rounds up
      {9, 144, 14},                                                  // 13.5 rounds up
      {100, 192, 200}, {0, 192, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(layout::Scale(c.value, c.dpi), c.want) << c.value << " at " << c.dpi;
}

}  // namespace
}  // namespace vx
