#include "keys/pem_block.h"

#include <algorithm>

namespace vx::publish {

std::optional<PemBlock> FindPemBlock(std::string_view text, const std::vector<std::string>& labels) {
  constexpr std::string_view kBegin = "-----BEGIN ";
  constexpr std::string_view kDashes = "-----";
  std::size_t at = 0;
  while ((at = text.find(kBegin, at)) != std::string_view::npos) {
    const std::size_t labelStart = at + kBegin.size();
    const std::size_t labelEnd = text.find(kDashes, labelStart);
    if (labelEnd == std::string_view::npos) break;
    PemBlock block;
    block.Label = std::string(text.substr(labelStart, labelEnd - labelStart));
    at = labelEnd + kDashes.size();
    if (std::find(labels.begin(), labels.end(), block.Label) == labels.end()) continue;
    block.EndLine = "-----END " + block.Label + "-----";
    if (const std::size_t endAt = text.find(block.EndLine, at); endAt != std::string_view::npos)
      block.Body = text.substr(at, endAt - at);
    return block;
  }
  return std::nullopt;
}

}  // namespace vx::publish
