#pragma once
// The wait a server that pushes back (503 Service Unavailable, 429 Too Many
// Requests) asks for in its Retry-After header: a number of seconds, or an
// HTTP date, read against the desk's clock.
#include <chrono>
#include <optional>
#include <string_view>

#include "sys/file_time.h"

namespace vx::net {

// Whether `status` is a push-back whose Retry-After counts.
bool IsPushBack(int status);

// The wait `value` asks for at `now` (UTC): decimal seconds (blanks around
// allowed), or a date in any form ParseHttpDate reads, a past one meaning no
// wait. None when the value is empty or neither; a number too large to hold
// reads as a very long wait.
std::optional<std::chrono::seconds> RetryAfterWait(std::string_view value, FileTime now);

}  // namespace vx::net
