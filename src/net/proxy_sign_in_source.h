#pragma once
// The identity this program signs in to a proxy with (see proxy_sign_in.h).
// On Windows: the system's security packages (SSPI), with the logged-on
// user's own credentials, or, when the Windows Credential Manager holds a
// generic credential named "VxUpdate:proxy:<proxy host>" (else
// "VxUpdate:proxy"), with that account: user name "DOMAIN\user" or "user",
// the password as the credential's secret. The password is read at each
// sign-in, handed to the security package and wiped; it is never kept,
// logged or read from the settings. Elsewhere no sign-in is available.
#include <memory>
#include <string>

#include "net/proxy_sign_in.h"

namespace vx::net {

// "VxUpdate:proxy:<host>", the Credential Manager entry for one proxy.
std::string ProxyCredentialTarget(const std::string& proxyHost);
// The entry that serves every proxy without one of its own.
inline constexpr char kAnyProxyCredentialTarget[] = "VxUpdate:proxy";

std::unique_ptr<SignInSource> SystemSignInSource();

}  // namespace vx::net
