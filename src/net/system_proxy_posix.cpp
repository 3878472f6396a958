#include "net/system_proxy.h"

namespace vx::net {

// The host build has no per-user proxy store of its own: it goes direct.
ProxyConfig ReadSystemProxy() { return {}; }

}  // namespace vx::net
