#include "trust/der_reader.h"

namespace vx::der {

std::optional<std::string_view> Reader::Read(std::uint8_t tag) {
  if (rest_.size() < 2 || static_cast<std::uint8_t>(rest_[0]) != tag) return std::nullopt;
  const auto first = static_cast<std::uint8_t>(rest_[1]);
  std::size_t header = 2;
  std::size_t length = first;
  if (first & 0x80) {
    // 0x80 is the indefinite form (BER only); more than four length bytes
    // would describe more than any key or signature holds.
    const std::size_t count = first & 0x7F;
    if (count == 0 || count > 4 || rest_.size() < 2 + count) return std::nullopt;
    if (rest_[2] == 0) return std::nullopt;  // a padded long form
    length = 0;
    for (std::size_t i = 0; i < count; ++i) length = (length << 8) | static_cast<std::uint8_t>(rest_[2 + i]);
    if (length < 0x80) return std::nullopt;  // must have used the short form
    header += count;
  }
  if (length > rest_.size() - header) return std::nullopt;
  const std::string_view content = rest_.substr(header, length);
  rest_.remove_prefix(header + length);
  return content;
}

std::optional<std::uint8_t> Reader::PeekTag() const {
  if (rest_.empty()) return std::nullopt;
  return static_cast<std::uint8_t>(rest_[0]);
}

std::optional<std::string_view> UnsignedIntegerMagnitude(std::string_view content) {
  if (content.empty()) return std::nullopt;
  const auto first = static_cast<std::uint8_t>(content[0]);
  if (first & 0x80) return std::nullopt;  // negative
  if (first == 0 && content.size() > 1) {
    // A zero byte is only allowed to keep the next byte's top bit from
    // reading as a sign.
    if (!(static_cast<std::uint8_t>(content[1]) & 0x80)) return std::nullopt;
    return content.substr(1);
  }
  if (first == 0) return content.substr(1);  // the value 0
  return content;
}

std::string Element(std::uint8_t tag, std::string_view content) {
  std::string out(1, static_cast<char>(tag));
  const std::size_t length = content.size();
  if (length < 0x80) {
    out += static_cast<char>(length);
  } else {
    std::string bytes;
    for (std::size_t v = length; v != 0; v >>= 8) bytes.insert(bytes.begin(), static_cast<char>(v & 0xFF));
    out += static_cast<char>(0x80 | bytes.size());
    out += bytes;
  }
  out += content;
  return out;
}

std::string UnsignedInteger(std::string_view bigEndian) {
  while (!bigEndian.empty() && bigEndian.front() == 0) bigEndian.remove_prefix(1);
  std::string content;
  if (bigEndian.empty() || (static_cast<std::uint8_t>(bigEndian.front()) & 0x80)) content += '\0';
  content += bigEndian;
  return Element(kInteger, content);
}

}  // namespace vx::der
