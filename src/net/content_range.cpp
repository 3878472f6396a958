/*
 * Compares the server's range with a locally built string, so its numbers are never parsed.
 */
#include "net/content_range.h"

#include "sys/text_rules.h"

namespace vx::net {

std::string RestRange(std::int64_t from, std::int64_t total) {
  if (from <= 0 || from >= total) return {};
  return "bytes " + std::to_string(from) + "-" + std::to_string(total - 1) + "/" + std::to_string(total);
}

bool IsRestRange(std::string_view value, std::int64_t from, std::int64_t total) {
  const std::string wanted = RestRange(from, total);
  // Without the empty check, a blank value would match a range that RestRange turned down.
  return !wanted.empty() && TrimBytes(value, " \t") == wanted;
}

}  // namespace vx::net
