#pragma once
// The date forms an HTTP/1.1 server may send in Last-Modified, read as
// servers and proxies really write them.
#include <string>
#include <string_view>

#include "sys/file_time.h"
#include "sys/result.h"

namespace vx::net {

// "Sun, 06 Nov 1994 08:49:37 GMT" (IMF-fixdate), "Sunday, 06-Nov-94 08:49:37 GMT"
// (RFC 850) and "Sun Nov  6 08:49:37 1994" (asctime), as UTC. Leniently: a
// one-digit day or hour, either day name (or none before a comma form), a
// four-digit year in RFC 850, no seconds, and the zone written "GMT", "UTC",
// "UT", "Z", a numeric offset such as "+0000" or "+0900" (applied), or
// missing. Anything else fails; the detail quotes the text.
enum class HttpDateError {
  Unreadable,        // none of the three forms
  Impossible,        // a form, but no such day or time (31 Feb, 24:00)
  BeforeClockStart,  // an offset carries it before the clock's first moment
};
std::string to_string(HttpDateError error);

Result<FileTime, HttpDateError> ParseHttpDate(std::string_view text);

}  // namespace vx::net
