// Retry-After values on any text: no crash, and a wait that is read is never
// negative (a past date means no wait, not a wait into the past).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/retry_after.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  // A fixed "now" so a finding reproduces: 2026-06-01 12:00:00 UTC.
  const vx::FileTime now = vx::FromUnixTime(1780315200);
  const auto wait = vx::net::RetryAfterWait(value, now);
  if (wait && wait->count() < 0) std::abort();
  return 0;
}
