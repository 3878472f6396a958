#pragma once
// The identity this program signs in to a proxy with (see proxy_sign_in.h).
// On Windows: the system's security packages (SSPI), with the logged-on
// user's own credentials (the machine account's under SYSTEM), or, when the
// Windows Credential Manager holds a generic credential named
// "VxUpdate:proxy:<proxy host>" for the very host asked, with that account:
// user name "DOMAIN\user" or "user", the password as the credential's
// secret. No entry serves another host. Which proxies get either is the
// connector's choice (net/connector.h). The password is read at each
// sign-in, handed to the security package and wiped; it is never kept,
// logged or read from the settings. Elsewhere no sign-in is available.
#include <memory>
#include <string>

#include "net/proxy_sign_in.h"

namespace vx::net {

// "VxUpdate:proxy:<host>", the Credential Manager entry for one proxy.
std::string ProxyCredentialTarget(const std::string& proxyHost);

std::unique_ptr<SignInSource> SystemSignInSource();

}  // namespace vx::net
