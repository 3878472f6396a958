#pragma once
// Base64 (RFC 4648, standard alphabet, "=" padding), as `base64 -w0` and the
// PEM bodies write it.
#include <optional>
#include <string>
#include <string_view>

namespace vx {

std::string EncodeBase64(std::string_view bytes);

// Strict: only the 64 letters of the alphabet, padded with "=" to a multiple
// of four, no blanks or line breaks, and the bits the padding leaves unused
// must be zero. Any other text gives nullopt, so one key has one spelling.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace vx
