// The wait a pushing-back server asks for, in both forms it may write it.
#include "net/retry_after.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "net/http_date.h"

namespace vx::net {
namespace {

TEST(RetryAfterWait, SecondsOrDateAgainstTheDesksClock) {
  const FileTime now = ParseHttpDate("Wed, 16 Dec 2026 06:00:00 GMT").Value();
  struct Case {
    std::string value;
    std::optional<std::chrono::seconds> wait;
  };
  const Case cases[] = {
      {"2", std::chrono::seconds(2)},
      {" 60\t", std::chrono::seconds(60)},
      {"0", std::chrono::seconds(0)},
      {"Wed, 16 Dec 2026 06:00:30 GMT", std::chrono::seconds(30)},
      {"Wed, 16 Dec 2026 05:59:00 GMT", std::chrono::seconds(0)},  // already past: ask now
      {"Thu, 17 Dec 2026 06:00:00 GMT", std::chrono::seconds(86400)},
      {"99999999999999999999999", std::chrono::seconds(86401)},  // no overflow: simply too long
      {"", std::nullopt},
      {"-5", std::nullopt},
      {"1.5", std::nullopt},
      {"soon", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(RetryAfterWait(c.value, now), c.wait) << c.value;
}

TEST(RetryAfterWait, OnlyServiceUnavailableAndTooManyRequestsPushBack) {
  EXPECT_TRUE(IsPushBack(503));
  EXPECT_TRUE(IsPushBack(429));
  EXPECT_FALSE(IsPushBack(500));
  EXPECT_FALSE(IsPushBack(200));
}

}  // namespace
}  // namespace vx::net
