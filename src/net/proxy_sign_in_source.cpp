/*
 * Names one credential entry per proxy host: proxy.local gives VxUpdate:proxy:proxy.local.
 */
#include "net/proxy_sign_in_source.h"

namespace vx::net {

std::string ProxyCredentialTarget(const std::string& proxyHost) { return "VxUpdate:proxy:" + proxyHost; }

}  // namespace vx::net
