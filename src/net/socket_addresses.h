#pragma once
// Copies a resolver's answer (the addrinfo list of either platform's
// getaddrinfo) into addresses the portable connect loop can walk.
#include <vector>

#include "net/socket.h"

namespace vx::net {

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
