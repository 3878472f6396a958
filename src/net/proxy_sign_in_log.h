#pragma once
// The run log's account of proxy sign-ins: an INFO line naming the scheme
// and the identity when a proxy accepts one, and one WARN line when a
// sign-in fails (the request's own failure line follows it). Never a
// token or a password.
#include <string_view>
#include <vector>

#include "net/proxy.h"
#include "net/proxy_sign_in.h"
#include "net/response_parser.h"

namespace vx::net {

// The values of every Proxy-Authenticate header of `head`; they point into it.
std::vector<std::string_view> ProxyAuthenticateValues(const ReplyHead& head);

void LogSignIn(const ProxySignIn& signIn, const ProxySignIn::Action& action, const ProxyServer& via);

}  // namespace vx::net
