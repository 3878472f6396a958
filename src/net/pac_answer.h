#pragma once
// Reading the answer a proxy auto-configuration script gives for one URL.
// The script's own form is a list of choices tried in order:
//   "PROXY a:3128; PROXY b:8080; DIRECT"
// and WinHTTP may hand it on already shortened to "a:3128;b:8080". Both are
// read: "PROXY" and "HTTP" name a proxy, "DIRECT" a direct connection, a bare
// "host:port" a proxy. Choices this client cannot use (SOCKS, HTTPS, a
// malformed server) are left out; an answer with no usable choice at all is
// no answer (nullopt), so the caller falls back as for a script that failed.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/proxy.h"

namespace vx::net {

// One choice of the list: a proxy, or nullopt for direct.
using ProxyChoice = std::optional<ProxyServer>;

std::optional<std::vector<ProxyChoice>> ParsePacAnswer(std::string_view answer);

// "a:3128, then b:8080, then direct": the list as the run log shows it.
std::string PacChoicesText(const std::vector<ProxyChoice>& choices);

}  // namespace vx::net
