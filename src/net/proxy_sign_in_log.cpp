/*
 * Picks the proxy's challenges out of a reply head and writes what a sign-in round came to; a
 * round with neither failure nor acceptance logs nothing.
 */
#include "net/proxy_sign_in_log.h"

#include "sys/run_log.h"

namespace vx::net {

std::vector<std::string_view> ProxyAuthenticateValues(const ReplyHead& head) {
  std::vector<std::string_view> values;
  for (const auto& [name, value] : head.Headers) {
    // The comparison is exact: only a name in lower case matches.
    if (name == "proxy-authenticate") values.emplace_back(value);
  }
  return values;
}

void LogSignIn(const ProxySignIn& signIn, const ProxySignIn::Action& action, const ProxyServer& via) {
  if (!action.Failure.empty()) Log(LogSeverity::Warn, "net", action.Failure);
  if (action.Accepted)
    Log(LogSeverity::Info, "net",
        "proxy sign-in " + signIn.Scheme() + " accepted by " + via.Authority() +
            "; identity: " + signIn.Identity());
}

}  // namespace vx::net
