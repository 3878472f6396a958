#pragma once
// Base64 (RFC 4648, standard alphabet, "=" padding), as `base64 -w0` and the
// PEM bodies write it.
#include <string>
#include <string_view>

#include "sys/result.h"

namespace vx {

std::string EncodeBase64(std::string_view bytes);

// Strict: only the 64 letters of the alphabet, padded with "=" to a multiple
// of four, no blanks or line breaks, and the bits the padding leaves unused
// must be zero. Any other text fails, so one key has one spelling.
enum class Base64Error {
  Length,   // not a multiple of four
  Letter,   // a byte outside the alphabet, or "=" before the end
  Padding,  // bits under the padding that are not zero
};
std::string to_string(Base64Error error);

Result<std::string, Base64Error> DecodeBase64(std::string_view text);

}  // namespace vx
