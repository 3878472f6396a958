/*
 * Turns a Retry-After value into a wait counted from `now`, capped at one second over a day, so
 * that a caller can tell a longer wait from one of exactly a day.
 */
#include "net/retry_after.h"

#include <cstdint>

#include "net/http_date.h"
#include "sys/number_text.h"
#include "sys/text_rules.h"

namespace vx::net {
namespace {

// Past a day every wait is simply too long to honour.
constexpr std::int64_t kLongestCounted = 86400;

}  // namespace

bool IsPushBack(int status) { return status == 503 || status == 429; }

std::optional<std::chrono::seconds> RetryAfterWait(std::string_view value, FileTime now) {
  const std::string_view text = TrimBytes(value, " \t");
  if (text.empty()) return std::nullopt;
  if (IsDecimalText(text)) {
    const std::optional<std::uint64_t> seconds = ParseDecimal(text, kLongestCounted);
    return std::chrono::seconds(seconds ? static_cast<std::int64_t>(*seconds) : kLongestCounted + 1);
  }
  const auto date = ParseHttpDate(text);
  if (!date.Ok()) return std::nullopt;
  if (date.Value() <= now) return std::chrono::seconds(0);
  // Rounded up, so the wait does not end before the date: 1.2 seconds ahead gives 2.
  const FileTime ahead = (date.Value() - now + kTicksPerSecond - 1) / kTicksPerSecond;
  return std::chrono::seconds(ahead > kLongestCounted ? kLongestCounted + 1 : ahead);
}

}  // namespace vx::net
