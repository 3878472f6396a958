#pragma once
// Progress controls take 32-bit ranges while the bars' values are 64-bit
// byte counts (the overall bar sums every file). Values are divided by one
// common factor when the maximum passes the control's range, so the bar keeps
// its proportion and a position equal to the maximum still fills it.
#include <cstdint>

#include "window/window_model.h"

namespace vx {

struct ControlBarValues {
  int Max = 0;
  int Position = 0;
};

ControlBarValues ScaleBarForControl(const ProgressBarModel& bar);

}  // namespace vx
