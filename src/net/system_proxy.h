#pragma once
// The user's own proxy settings, as the system keeps them.
#include "net/proxy.h"

namespace vx::net {

// Windows: the static proxy and bypass list of the current user's Internet
// Settings (HKEY_CURRENT_USER), read afresh on each call. Elsewhere: no proxy.
ProxyConfig ReadSystemProxy();

}  // namespace vx::net
