#include "sys/locale_format.h"

#include <string>

namespace vx {

// The host build stands in for a Korean user locale with English designators.
TimeDesignators UserTimeDesignators() { return TimeDesignators{"AM", "PM", ":"}; }

std::string FormatThousands(std::int64_t value) {
  const std::string digits = std::to_string(value);
  const std::size_t start = (!digits.empty() && digits[0] == '-') ? 1 : 0;
  std::string out = digits.substr(0, start);
  const std::size_t count = digits.size() - start;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0 && (count - i) % 3 == 0) out += ',';
    out += digits[start + i];
  }
  return out;
}

}  // namespace vx
