#pragma once
// The addresses of a resolved host as the portable connect loop walks them,
// and the copy of a resolver's answer (the addrinfo list of either
// platform's getaddrinfo) into them.
#include <vector>

namespace vx::net {

// One address of a resolved host, as the system's socket calls take it.
struct SocketAddress {
  int Family = 0;
  int SocketType = 0;
  int Protocol = 0;
  std::vector<unsigned char> Bytes;  // the sockaddr
};

template <typename AddrInfo>
std::vector<SocketAddress> CopyAddresses(const AddrInfo* list) {
  std::vector<SocketAddress> addresses;
  for (const AddrInfo* a = list; a; a = a->ai_next) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(a->ai_addr);
    addresses.push_back({a->ai_family, a->ai_socktype, a->ai_protocol, {bytes, bytes + a->ai_addrlen}});
  }
  return addresses;
}

}  // namespace vx::net
