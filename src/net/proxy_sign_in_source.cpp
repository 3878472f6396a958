#include "net/proxy_sign_in_source.h"

namespace vx::net {

std::string ProxyCredentialTarget(const std::string& proxyHost) {
  return std::string(kAnyProxyCredentialTarget) + ":" + proxyHost;
}

}  // namespace vx::net
