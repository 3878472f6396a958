#pragma once
// Reads the sign-in challenges a proxy sends with a 407 reply: every
// Proxy-Authenticate header, each a comma-separated list of challenges, a
// challenge being a scheme name followed by either one token (NTLM and
// Negotiate carry their handshake messages so, in base64) or a list of
// name=value parameters (Basic's realm="..."). Outside input: whatever
// cannot be read as a challenge is skipped, never fatal, and the amount
// kept is bounded.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vx::net {

struct ProxyChallenge {
  std::string Scheme;  // as sent; schemes compare without regard to case
  std::string Token;   // the token after the scheme, "" when none
  std::string Params;  // the name=value parameters as sent, joined by ", "
  bool operator==(const ProxyChallenge&) const = default;
};

// Challenges kept from one reply; a proxy offers a handful.
constexpr std::size_t kMaxProxyChallenges = 16;

// The challenges of the values of every Proxy-Authenticate header of one
// reply, in order.
std::vector<ProxyChallenge> ParseProxyChallenges(const std::vector<std::string_view>& values);

}  // namespace vx::net
