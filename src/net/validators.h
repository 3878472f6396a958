#pragma once
// What a server said identifies the version of a resource it served: the
// reply's ETag and Last-Modified, kept verbatim, so a later request can ask
// for the body only when it has changed (If-None-Match, If-Modified-Since).
// They come from outside: a value is sent back only when it cannot end the
// request's header early or smuggle in another.
#include <cstddef>
#include <string>
#include <string_view>

namespace vx::net {

// Longer values are not kept: no real server's tag or date comes near it.
inline constexpr std::size_t kMaxValidatorBytes = 1024;

struct Validators {
  std::string ETag;          // "" when the reply had none
  std::string LastModified;  // "" when the reply had none
  bool Any() const { return !ETag.empty() || !LastModified.empty(); }
};

// Whether `value` may go back as a header value: not empty, at most
// kMaxValidatorBytes, and only visible ASCII and blanks (no CR, LF, other
// control bytes or bytes from 0x80).
bool IsSendableValidator(std::string_view value);

// `v` with every value that may not go back dropped.
Validators SendablePart(const Validators& v);

}  // namespace vx::net
