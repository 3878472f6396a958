/*
 * Computes when a request must end and how long its next read may wait. Deadlines are capped by
 * limits.End, and NextWait cuts the time left into waits of at most the silence time-out. Nothing
 * is stored here, so the deadline moves only when a caller asks again with a new byte count.
 */
#include "net/request_limits.h"

#include <algorithm>

namespace vx::net {
namespace {

// About three years: far enough to mean "no limit", near enough that adding
// it to any clock reading cannot overflow.
constexpr std::int64_t kMaxCreditSeconds = 100'000'000;

}  // namespace

std::chrono::steady_clock::time_point RequestDeadline(const RequestLimits& limits,
                                                      std::chrono::steady_clock::time_point start,
                                                      std::int64_t bodyBytes) {
  const std::int64_t rate = std::max<std::int64_t>(limits.MinRate, 1);
  const std::int64_t bytes = std::max<std::int64_t>(bodyBytes, 0);
  const std::int64_t seconds = bytes / rate;
  if (seconds >= kMaxCreditSeconds)
    return std::min(limits.End, start + limits.Floor + std::chrono::seconds(kMaxCreditSeconds));
  // Whole seconds and the remainder are converted apart, which keeps the products small: 10000
  // bytes at 4096 give 2 s plus 1808 * 1000 / 4096 = 441 ms, so 2441 ms.
  const std::int64_t extraMs = seconds * 1000 + (bytes % rate) * 1000 / rate;
  return std::min(limits.End, start + limits.Floor + std::chrono::milliseconds(extraMs));
}

std::chrono::steady_clock::time_point FirstByteDeadline(const RequestLimits& limits,
                                                        std::chrono::steady_clock::time_point start) {
  const auto whole = RequestDeadline(limits, start, 0);
  if (limits.End != std::chrono::steady_clock::time_point::max()) return whole;
  return std::min(whole, start + limits.Silence);
}

std::chrono::milliseconds NextWait(const RequestLimits& limits, std::chrono::steady_clock::time_point now,
                                   std::chrono::steady_clock::time_point deadline) {
  if (now >= deadline) return std::chrono::milliseconds(0);
  // Rounding up keeps a rest below 1 ms from becoming zero, the value for a passed deadline.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
  return std::min(left, limits.Silence);
}

}  // namespace vx::net
