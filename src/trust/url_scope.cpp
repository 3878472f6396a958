/*
 * Derives a scope name from a server URL by isolating the last folder of its path, decoding it and
 * encoding it as a scope.
 */
#include "trust/url_scope.h"

#include <string_view>

#include "net/url.h"
#include "sys/number_text.h"
#include "trust/manifest.h"

namespace vx {
namespace {

// "%XX" (either case) as its byte; a "%" that starts no escape stays.
std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a trailing "%4" is kept as written.
    if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
        HexDigitValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigitValue(text[i + 1]) << 4 | HexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string ScopeOfUrl(const std::string& url) {
  const auto parsed = net::ParseUrl(url);
  if (!parsed.Ok()) return {};
  std::string_view path = parsed.Value().Target;
  // "/desk/main/?x=1" becomes "/desk/main/", then "/desk/main", and the segment is "main".
  path = path.substr(0, path.find_first_of("?#"));
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const std::string_view segment = path.substr(path.rfind('/') + 1);
  // Decoding comes after the split, so an escaped slash (%2F) does not divide the folder name.
  return ManifestScopeName(PercentDecoded(segment));
}

}  // namespace vx
