#pragma once
// The one reader of PEM framing in vxpublish: "-----BEGIN LABEL-----", the
// body, "-----END LABEL-----". The private and the public key readers take
// the body from here and decode it in their own way.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx::publish {

struct PemBlock {
  std::string Label;
  // The text between the BEGIN line's dashes and the END line; none when
  // the text has no END line for the label.
  std::optional<std::string_view> Body;
  std::string EndLine;  // "-----END LABEL-----"
};

// The first block of `text` whose label is one of `labels`; blocks with
// other labels before it are skipped. The view points into `text`.
std::optional<PemBlock> FindPemBlock(std::string_view text, const std::vector<std::string>& labels);

}  // namespace vx::publish
