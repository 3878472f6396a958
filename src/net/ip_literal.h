#pragma once
// A host written as an IP address rather than a name, as a URL holds it (an
// IPv6 literal without its brackets). A certificate names such a host only
// by an IP address entry of its subjectAltName, matched byte for byte: never
// by a DNS entry or the subject's common name, which are names, not
// addresses.
#include <optional>
#include <string>
#include <string_view>

namespace vx::net {

// The address in network byte order, 4 bytes for IPv4 ("192.168.0.10": four
// decimal parts of at most three digits, each up to 255) or 16 for IPv6
// ("::1", "fe80::2:3", "::ffff:10.0.0.1"); nullopt for a host name and for
// anything else (an IPv6 zone as in "fe80::1%4", a shortened IPv4 form as
// in "127.1").
std::optional<std::string> IpLiteralAddress(std::string_view host);

}  // namespace vx::net
