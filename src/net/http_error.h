#pragma once
#include <string>

namespace vx::net {

enum class HttpError {
  None,
  Unsupported,   // not an http:// URL (https included), or no host
  HostNotFound,  // name resolution failed (socket error 11001 on Windows)
  Connect,       // refused or unreachable
  Timeout,       // connect or read time-out
  Reset,         // connection dropped
  Status,        // status outside 2xx
  Redirect,      // 3xx or a non-empty Location
  Protocol,      // malformed or oversized reply, truncated body, broken chunk
  Io,            // other socket failure
  Sink,          // the body's receiver refused a piece (e.g. disk full)
};

std::string to_string(HttpError error);

}  // namespace vx::net
