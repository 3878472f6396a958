#pragma once
// The three date forms an HTTP/1.1 server may send in Last-Modified.
#include <string_view>

#include "sys/file_time.h"

namespace vx::net {

// "Sun, 06 Nov 1994 08:49:37 GMT" (IMF-fixdate), "Sunday, 06-Nov-94 08:49:37 GMT"
// (RFC 850) and "Sun Nov  6 08:49:37 1994" (asctime), as UTC. Anything else,
// including an impossible date, gives ZeroDateTime().
FileTime ParseHttpDate(std::string_view text);

}  // namespace vx::net
