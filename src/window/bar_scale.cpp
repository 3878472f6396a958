#include "window/bar_scale.h"

#include <algorithm>
#include <limits>

namespace vx {

namespace {

constexpr std::int64_t kControlMax = std::numeric_limits<int>::max();

int ClampToControl(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, 0, kControlMax));
}

}  // namespace

ControlBarValues ScaleBarForControl(const ProgressBarModel& bar) {
  const std::int64_t max = std::max<std::int64_t>(bar.Max, 0);
  // Smallest divisor that brings the maximum into range; 1 when it fits.
  // (Rounded up without adding first, which could overflow near the top.)
  const std::int64_t divisor = std::max<std::int64_t>(1, max / kControlMax + (max % kControlMax != 0));
  return {ClampToControl(max / divisor), ClampToControl(bar.Position / divisor)};
}

}  // namespace vx
