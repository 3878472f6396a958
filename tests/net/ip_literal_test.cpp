/*
 * Holds the reading of a host string as an IPv4 or IPv6 literal against a table of hosts and the
 * address bytes each must give. Hosts that are names, or only resemble an address, must give no
 * value at all.
 */
#include "net/ip_literal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vx::net {
namespace {

// Appends one byte per value, so zero bytes stay in the string; a string made from a plain C
// literal would end at the first zero. Values above 127, such as 0xfe, go through the cast to
// char.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes += static_cast<char>(v);
  return bytes;
}

TEST(IpLiteral, AddressesAndNames) {
  const std::string loopback6 = Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  const struct {
    const char* host;
    std::optional<std::string> address;
  } cases[] = {
      {"127.0.0.1", Bytes({127, 0, 0, 1})},
      {"10.20.30.255", Bytes({10, 20, 30, 255})},
      {"0.0.0.0", Bytes({0, 0, 0, 0})},
      {"::1", loopback6},
      {"0:0:0:0:0:0:0:1", loopback6},
      {"::", std::string(16, '\0')},
      {"FE80::2:3", Bytes({0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 3})},
      {"1:2:3:4:5:6:7::", Bytes({0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 0})},
      {"::ffff:10.0.0.1", Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 10, 0, 0, 1})},
      {"2001:db8::8:800:200c:417a",
       Bytes({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0x08, 0x08, 0x00, 0x20, 0x0c, 0x41, 0x7a})},
      // Names, and what only looks like an address.
      {"localhost", std::nullopt},
      {"127.0.0.1.example.com", std::nullopt},
      {"1.2.3.4.", std::nullopt},
      {"127.1", std::nullopt},
      {"256.0.0.1", std::nullopt},
      {"1.2.3.1000", std::nullopt},
      {"1..3.4", std::nullopt},
      {"", std::nullopt},
      {"fe80::1%4", std::nullopt},
      {"1::2::3", std::nullopt},
      {":::1", std::nullopt},
      {"1:2:3:4:5:6:7:8:9", std::nullopt},
      {"1:2:3:4:5:6:7", std::nullopt},
      {"1:2:3:4:5:6:7:8::", std::nullopt},
      {"12345::1", std::nullopt},
      {"g::1", std::nullopt},
      {"1.2.3.4::", std::nullopt},
      {"::1.2.3", std::nullopt},
  };
  // Comparing the optionals checks presence as well as bytes.
  for (const auto& c : cases) EXPECT_EQ(IpLiteralAddress(c.host), c.address) << c.host;
}

}  // namespace
}  // namespace vx::net
