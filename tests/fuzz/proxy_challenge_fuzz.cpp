// Proxy-Authenticate values on any bytes (a line break splits the input into
// several headers): no crash, the count stays bounded, and every challenge
// kept has a scheme made of token characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "net/proxy_challenge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> values;
  std::size_t start = 0;
  for (std::size_t end; (end = input.find('\n', start)) != std::string_view::npos; start = end + 1)
    values.push_back(input.substr(start, end - start));
  values.push_back(input.substr(start));
  const auto challenges = vx::net::ParseProxyChallenges(values);
  if (challenges.size() > vx::net::kMaxProxyChallenges) std::abort();
  for (const auto& challenge : challenges) {
    if (challenge.Scheme.empty()) std::abort();
    for (char c : challenge.Scheme) {
      if (c <= ' ' || c == ',' || c == '"' || c == '=' || static_cast<unsigned char>(c) >= 0x7F) std::abort();
    }
  }
  return 0;
}
