/*
 * Turns the text of an IP address into its raw bytes, or nullopt. A colon sends the text to the
 * IPv6 reader, which cuts it at "::", has each side turned into 16-bit groups and fills the gap
 * with zeros. Other text is read as dotted IPv4, a form the IPv6 reader also takes as its last
 * group.
 */
#include "net/ip_literal.h"

#include <cstdint>
#include <vector>

#include "sys/number_text.h"

namespace vx::net {
namespace {

// Yields at least one part: empty text gives one empty part, and neighbouring separators give
// empty parts between them, so the callers' counts see each separator.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::optional<std::string> Ipv4(std::string_view host) {
  const std::vector<std::string_view> parts = Split(host, '.');
  if (parts.size() != 4) return std::nullopt;
  std::string bytes;
  for (std::string_view part : parts) {
    if (part.size() > 3) return std::nullopt;
    const std::optional<std::uint64_t> value = ParseDecimal(part, 255);
    if (!value) return std::nullopt;
    bytes += static_cast<char>(*value);
  }
  return bytes;
}

// The 16-bit groups of one side of "::" (an empty side has none); the last
// group may be an IPv4 address when `lastMayBeIpv4`.
std::optional<std::string> Groups(std::string_view side, bool lastMayBeIpv4) {
  std::string bytes;
  if (side.empty()) return bytes;
  const std::vector<std::string_view> groups = Split(side, ':');
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const std::string_view group = groups[i];
    if (lastMayBeIpv4 && i + 1 == groups.size() && group.find('.') != std::string_view::npos) {
      const std::optional<std::string> v4 = Ipv4(group);
      if (!v4) return std::nullopt;
      bytes += *v4;
      continue;
    }
    // Four hex digits at most keep the value within 16 bits, so the two bytes below hold all of
    // it, high byte first.
    if (group.size() > 4) return std::nullopt;
    const std::optional<std::uint64_t> value = ParseHex(group);
    if (!value) return std::nullopt;
    bytes += static_cast<char>(*value >> 8);
    bytes += static_cast<char>(*value & 0xff);
  }
  return bytes;
}

std::optional<std::string> Ipv6(std::string_view host) {
  const std::size_t gap = host.find("::");
  if (gap == std::string_view::npos) {
    std::optional<std::string> bytes = Groups(host, true);
    if (!bytes || bytes->size() != 16) return std::nullopt;
    return bytes;
  }
  // Searching from one past the gap also catches an overlap, so ":::" is refused.
  if (host.find("::", gap + 1) != std::string_view::npos) return std::nullopt;
  const std::optional<std::string> head = Groups(host.substr(0, gap), false);
  const std::optional<std::string> tail = Groups(host.substr(gap + 2), true);
  // "::" stands for at least one group of zeros.
  if (!head || !tail || head->size() + tail->size() > 14) return std::nullopt;
  // For "fe80::2:3" the head has 2 bytes and the tail 4, so 10 zero bytes go between.
  return *head + std::string(16 - head->size() - tail->size(), '\0') + *tail;
}

}  // namespace

std::optional<std::string> IpLiteralAddress(std::string_view host) {
  if (host.find(':') != std::string_view::npos) return Ipv6(host);
  return Ipv4(host);
}

}  // namespace vx::net
