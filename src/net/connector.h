#pragma once
// Opens the connection a request travels on, as the network options say:
// direct or through a proxy, plain or TLS. Which proxy is the ProxyPlan's
// choice (proxy_plan.h); when it names several ways, a proxy that cannot be
// reached gives way to the next.
//  - http, direct: a socket to the server.
//  - http, proxy: a socket to the proxy; the request names the whole URL
//    (absolute form) and the proxy forwards it.
//  - https, direct: TLS over a socket to the server.
//  - https, proxy: a CONNECT tunnel through the proxy to the server, then
//    TLS end to end inside it (the proxy never sees the plain bytes). A 407
//    reply is answered with a sign-in on the same connection before the
//    tunnel (net/proxy_sign_in.h); a 407 that stands is a Proxy failure, as
//    is any other non-2xx reply to CONNECT.
// The host build has no TLS: https fails there with Unsupported before any
// connection is made.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/network_options.h"
#include "net/proxy.h"
#include "net/proxy_plan.h"
#include "net/proxy_sign_in.h"
#include "net/socket.h"
#include "net/trusted_roots.h"
#include "net/url.h"

namespace vx::net {

// How one request travels.
struct Route {
  std::optional<ProxyServer> Proxy;  // nullopt: direct
  // The ways tried, in order, when Proxy cannot be reached.
  std::vector<ProxyChoice> Fallbacks;
  bool AbsoluteForm = false;  // plain http through a proxy: the target is the whole URL
  // The proxy was chosen by a script automatic detection found (WPAD).
  bool FoundByDetection = false;
  std::string Key;  // requests whose routes have equal keys may share a connection
};

class Connector {
 public:
  // Applies to connections opened from now on. The system proxy settings
  // and the CA file are read at the first request that needs them, once.
  // `plan` replaces the system's proxy sources (tests).
  void SetOptions(const NetworkOptions& options);
  void SetOptions(const NetworkOptions& options, ProxyPlan plan);

  Route RouteFor(const ParsedUrl& url);
  // The flag every connection opened from now on watches (net/socket.h).
  void WatchCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }

  // The identity proxies are signed in with: the system's unless set (tests).
  SignInSource& SignIn();
  void SetSignInSource(std::unique_ptr<SignInSource> source);
  // The identity for the proxies of `route`: none for a proxy automatic
  // detection found, unless the options allow signing in to it.
  SignInSource& SignInFor(const Route& route);

  // Kinds: those of Connect (the proxy's address and port are added to the
  // text when the proxy cannot be reached), of StartTls, Proxy for a refused
  // tunnel or an unusable PROXY setting, CertificateUntrusted for a CA file
  // that cannot be used. Each read waits up to readTimeout; every phase
  // (resolution, connect, the proxy's CONNECT answer and its sign-in rounds,
  // the TLS handshake) ends by `deadline`, which the connection keeps.
  std::unique_ptr<Connection> Open(
      const ParsedUrl& url, const Route& route, std::chrono::milliseconds connectTimeout,
      std::chrono::milliseconds readTimeout, SocketStatus& status,
      std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

 private:
  ProxyPlan& Plan();
  std::unique_ptr<Connection> ConnectVia(const ParsedUrl& url, const ProxyChoice& way,
                                         std::chrono::milliseconds connectTimeout,
                                         std::chrono::milliseconds readTimeout, SocketStatus& status,
                                         bool& reached, SignInSource& signIn,
                                         std::chrono::steady_clock::time_point deadline);
  const TrustedRoots* Roots(SocketStatus& status);

  NetworkOptions options_;
  const std::atomic<bool>* cancel_ = nullptr;
  std::optional<ProxyPlan> plan_;
  std::unique_ptr<SignInSource> signIn_;
  NoSignIn detectedProxySignIn_{
      "the proxy was found by automatic detection (WPAD): no sign-in without [SERVER] PROXYSIGNIN=any"};
  bool rootsRead_ = false;
  TrustedRoots roots_;
  std::string rootsError_;
};

// Asks the proxy at the other end of `proxy` for a tunnel to url's host and
// port, signing in with `signIn` when the proxy asks (none: a 407 stands).
// On success the connection carries bytes to and from the server.
SocketStatus OpenTunnel(Connection& proxy, const ParsedUrl& url, const ProxyServer& via,
                        std::chrono::milliseconds timeout, SignInSource* signIn = nullptr);

}  // namespace vx::net
