#pragma once
// Opens the connection a request travels on, as the network options say:
// direct or through a proxy, plain or TLS.
//  - http, direct: a socket to the server.
//  - http, proxy: a socket to the proxy; the request names the whole URL
//    (absolute form) and the proxy forwards it.
//  - https, direct: TLS over a socket to the server.
//  - https, proxy: a CONNECT tunnel through the proxy to the server, then
//    TLS end to end inside it (the proxy never sees the plain bytes). A 407
//    reply is a Proxy failure (proxy authentication is not supported), as is
//    any other non-2xx reply to CONNECT.
// The host build has no TLS: https fails there with Unsupported before any
// connection is made.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "net/network_options.h"
#include "net/proxy.h"
#include "net/socket.h"
#include "net/trusted_roots.h"
#include "net/url.h"

namespace vx::net {

// How one request travels.
struct Route {
  std::optional<ProxyServer> Proxy;  // nullopt: direct
  bool AbsoluteForm = false;         // plain http through a proxy: the target is the whole URL
  std::string Key;                   // requests whose routes have equal keys may share a connection
};

class Connector {
 public:
  // Applies to connections opened from now on. The system proxy settings
  // and the CA file are read at the first request that needs them, once.
  void SetOptions(const NetworkOptions& options);

  Route RouteFor(const ParsedUrl& url);

  // Kinds: those of Connect (the proxy's address and port are added to the
  // text when the proxy cannot be reached), of StartTls, Proxy for a refused
  // tunnel or an unusable PROXY setting, CertificateUntrusted for a CA file
  // that cannot be used. Each read waits up to readTimeout.
  std::unique_ptr<Connection> Open(const ParsedUrl& url, const Route& route,
                                   std::chrono::milliseconds connectTimeout,
                                   std::chrono::milliseconds readTimeout, SocketStatus& status);

 private:
  const ProxyConfig& Proxies();
  const TrustedRoots* Roots(SocketStatus& status);

  NetworkOptions options_;
  std::optional<ProxyConfig> proxies_;
  bool rootsRead_ = false;
  TrustedRoots roots_;
  std::string rootsError_;
};

// Asks the proxy at the other end of `proxy` for a tunnel to url's host and
// port. On success the connection carries bytes to and from the server.
SocketStatus OpenTunnel(Connection& proxy, const ParsedUrl& url, const ProxyServer& via,
                        std::chrono::milliseconds timeout);

}  // namespace vx::net
