#include "net/connector.h"

#include "net/proxy_sign_in_log.h"
#include "net/proxy_sign_in_source.h"
#include "net/response_parser.h"
#include "net/system_proxy.h"
#include "net/tls_connection.h"
#include "sys/run_log.h"

namespace vx::net {
namespace {

std::string StatusLine(const ReplyHead& head) {
  std::string line = "HTTP/1." + std::to_string(head.VersionMinor) + " " + std::to_string(head.Status);
  if (!head.Reason.empty()) line += " " + head.Reason;
  return line;
}

}  // namespace

void Connector::SetOptions(const NetworkOptions& options) {
  options_ = options;
  plan_.reset();
  rootsRead_ = false;
  roots_ = {};
  rootsError_.clear();
}

void Connector::SetOptions(const NetworkOptions& options, ProxyPlan plan) {
  SetOptions(options);
  plan_.emplace(std::move(plan));
}

SignInSource& Connector::SignIn() {
  if (!signIn_) signIn_ = SystemSignInSource();
  return *signIn_;
}

void Connector::SetSignInSource(std::unique_ptr<SignInSource> source) { signIn_ = std::move(source); }

SignInSource& Connector::SignInFor(const Route& route) {
  if (route.FoundByDetection && !options_.SignInToDetectedProxy) return detectedProxySignIn_;
  return SignIn();
}

ProxyPlan& Connector::Plan() {
  if (!plan_) {
    plan_.emplace(options_.Proxy);
    plan_->KeepDetectionIn(options_.DetectedProxyFile);
  }
  return *plan_;
}

const TrustedRoots* Connector::Roots(SocketStatus& status) {
  if (!rootsRead_ && !options_.CaFile.empty()) LoadTrustedRoots(options_.CaFile, roots_, rootsError_);
  rootsRead_ = true;
  if (!rootsError_.empty()) {
    status = {HttpError::CertificateUntrusted, rootsError_};
    return nullptr;
  }
  return &roots_;
}

Route Connector::RouteFor(const ParsedUrl& url) {
  Route route;
  ProxyPlan& plan = Plan();
  route.Key = (url.Tls ? "https://" : "http://") + url.Authority();
  if (!plan.Error().empty()) {
    route.Key += " (no usable proxy)";
    return route;
  }
  const std::vector<ProxyChoice>& ways = plan.ChoicesFor(url);
  route.Proxy = ways.front();
  route.FoundByDetection = plan.FoundByDetection(url);
  // A plain request sent direct names only its path, which no proxy would
  // take: after a direct way there is no proxy to fall back to.
  if (route.Proxy || url.Tls) route.Fallbacks.assign(ways.begin() + 1, ways.end());
  if (route.Proxy) {
    route.AbsoluteForm = !url.Tls;
    // Plain requests to any server may share one connection to the proxy.
    route.Key = (url.Tls ? route.Key : std::string("http://*")) + " via " + route.Proxy->Authority();
  }
  return route;
}

std::unique_ptr<Connection> Connector::Open(const ParsedUrl& url, const Route& route,
                                            std::chrono::milliseconds connectTimeout,
                                            std::chrono::milliseconds readTimeout, SocketStatus& status,
                                            std::chrono::steady_clock::time_point deadline) {
  if (const std::string& error = Plan().Error(); !error.empty()) {
    status = {HttpError::Proxy, error};
    return nullptr;
  }
  const TrustedRoots* roots = nullptr;
  if (url.Tls) {
    if (!TlsAvailable()) {
      status = {HttpError::Unsupported,
                "https is not supported in this build (no TLS): " + url.AbsoluteTarget()};
      return nullptr;
    }
    roots = Roots(status);
    if (!roots) return nullptr;
  }
  bool reached = false;
  std::unique_ptr<Connection> connection =
      ConnectVia(url, route.Proxy, connectTimeout, readTimeout, status, reached, SignInFor(route), deadline);
  // A way detected earlier that cannot be reached now is detected again.
  if (!reached && route.Proxy) Plan().ConnectionFailed(url);
  for (const ProxyChoice& next : route.Fallbacks) {
    // Only a way that cannot be reached gives way: a proxy's refusal stands,
    // and so does the end of the request's time.
    if (connection || reached || std::chrono::steady_clock::now() >= deadline) break;
    connection =
        ConnectVia(url, next, connectTimeout, readTimeout, status, reached, SignInFor(route), deadline);
  }
  if (!connection) return nullptr;
  if (!url.Tls) return connection;
  return StartTls(std::move(connection), url.Host, *roots, options_.Revocation, readTimeout, status);
}

std::unique_ptr<Connection> Connector::ConnectVia(const ParsedUrl& url, const ProxyChoice& way,
                                                  std::chrono::milliseconds connectTimeout,
                                                  std::chrono::milliseconds readTimeout, SocketStatus& status,
                                                  bool& reached, SignInSource& signIn,
                                                  std::chrono::steady_clock::time_point deadline) {
  std::unique_ptr<Connection> connection =
      way ? Connect(way->Host, way->Port, connectTimeout, status, cancel_, deadline)
          : Connect(url.Host, url.Port, connectTimeout, status, cancel_, deadline);
  reached = connection != nullptr;
  if (!way) return connection;
  if (!connection) {
    status.Text += "\n(proxy " + way->Authority() + ")";
    return nullptr;
  }
  if (url.Tls) {
    status = OpenTunnel(*connection, url, *way, readTimeout, &signIn);
    if (!status.Ok()) return nullptr;
  }
  return connection;
}

namespace {

// A reply to CONNECT: its head, and for a 407 whether its body was read away
// so the connection can carry the next round of a sign-in.
struct TunnelReply {
  ReplyHead Head;
  bool Reusable = false;
  bool BytesAfter = false;  // bytes past the reply's end
};

// The body of a 407 is read away up to this size, as the client does with
// error bodies; a longer or unframed one ends the sign-in.
constexpr std::int64_t kTunnelBodyLimit = 64 * 1024;

std::string ProxyNote(const ProxyServer& via) { return "\n(proxy " + via.Authority() + ")"; }

// Reads the rest of a 407 reply to CONNECT: a full parse of the bytes the
// head came in, then of the socket's, until the body ends. Any failure
// leaves the connection unusable for another round, and the 407 stands.
void ReadAwayRefusal(Connection& proxy, const std::string& seen, std::chrono::milliseconds timeout,
                     TunnelReply& reply) {
  ResponseParser parser(false);
  std::int64_t bodyBytes = 0;
  parser.SetCallbacks([](const ReplyHead& head) { return head.Status == 407; },
                      [&](const char*, std::size_t size) {
                        return (bodyBytes += static_cast<std::int64_t>(size)) <= kTunnelBodyLimit;
                      });
  std::size_t consumed = 0;
  ResponseParser::Result result = parser.Feed(seen.data(), seen.size(), &consumed);
  if (result == ResponseParser::Result::Done) reply.BytesAfter = consumed != seen.size();
  const bool framed =
      parser.Framing() == BodyFraming::Chunked ||
      (parser.Framing() == BodyFraming::Length && parser.DeclaredLength() <= kTunnelBodyLimit) ||
      parser.Framing() == BodyFraming::None;
  if (!framed) return;
  char buffer[4096];
  while (result == ResponseParser::Result::NeedMore) {
    std::size_t received = 0;
    if (!proxy.Receive(buffer, sizeof buffer, received, timeout).Ok() || received == 0) return;
    result = parser.Feed(buffer, received, &consumed);
    if (result == ResponseParser::Result::Done) reply.BytesAfter = consumed != received;
  }
  reply.Reusable = result == ResponseParser::Result::Done && parser.KeepAlive() && !reply.BytesAfter;
}

// Sends one CONNECT (with `authorization`, a header line, when not empty)
// and reads the reply's head.
SocketStatus AskTunnel(Connection& proxy, const ParsedUrl& url, const ProxyServer& via,
                       const std::string& authorization, std::chrono::milliseconds timeout,
                       TunnelReply& reply) {
  const std::string target = url.Authority();
  std::string request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target +
                        "\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
  if (!authorization.empty()) request += authorization + "\r\n";
  request += "\r\n";
  if (SocketStatus sent = proxy.Send(request.data(), request.size(), timeout); !sent.Ok()) {
    sent.Text += ProxyNote(via);
    return sent;
  }
  const std::string who = "The proxy " + via.Authority();
  // A reply to CONNECT has no body unless it refuses; the parser reads its
  // head like a reply to HEAD.
  ResponseParser parser(true);
  std::string seen;
  char buffer[4096];
  for (;;) {
    std::size_t received = 0;
    if (SocketStatus s = proxy.Receive(buffer, sizeof buffer, received, timeout); !s.Ok()) {
      s.Text += ProxyNote(via);
      return s;
    }
    if (received == 0) return {HttpError::Proxy, who + " closed the connection instead of opening a tunnel"};
    seen.append(buffer, received);
    std::size_t consumed = 0;
    const ResponseParser::Result result = parser.Feed(buffer, received, &consumed);
    if (result == ResponseParser::Result::NeedMore) continue;
    if (result == ResponseParser::Result::Error)
      return {HttpError::Proxy, who + " sent a malformed reply to CONNECT: " + parser.ErrorText()};
    reply.Head = parser.Head();
    reply.BytesAfter = consumed != received;
    if (reply.Head.Status == 407) ReadAwayRefusal(proxy, seen, timeout, reply);
    return {};
  }
}

}  // namespace

SocketStatus OpenTunnel(Connection& proxy, const ParsedUrl& url, const ProxyServer& via,
                        std::chrono::milliseconds timeout, SignInSource* signInSource) {
  const std::string who = "The proxy " + via.Authority();
  ProxySignIn signIn(signInSource, via.Host);
  std::string authorization;
  for (;;) {
    TunnelReply reply;
    if (SocketStatus asked = AskTunnel(proxy, url, via, authorization, timeout, reply); !asked.Ok())
      return asked;
    const ReplyHead& head = reply.Head;
    if (head.Status == 407) {
      if (reply.Reusable) {
        const ProxySignIn::Action action = signIn.OnReply(407, ProxyAuthenticateValues(head));
        LogSignIn(signIn, action, via);
        if (action.Retry) {
          authorization = action.Header;
          continue;
        }
      } else {
        // Every round of a sign-in must travel on this connection.
        Log(LogSeverity::Warn, "net",
            "proxy sign-in not possible: 407 (the proxy's reply does not leave the connection open)");
      }
      return {HttpError::Proxy, who + " requires authentication (" + StatusLine(head) +
                                    "), and this program could not sign in: see the run log's proxy sign-in "
                                    "line, allow this program without it, or set PROXY=none"};
    }
    LogSignIn(signIn, signIn.OnReply(head.Status, {}), via);
    if (head.Status < 200 || head.Status > 299)
      return {HttpError::Proxy,
              who + " refused the tunnel to " + url.Authority() + " (" + StatusLine(head) + ")"};
    // The server speaks only after the client's first TLS message: anything
    // here came from the proxy and would corrupt the handshake.
    if (reply.BytesAfter) return {HttpError::Proxy, who + " sent data after accepting the tunnel"};
    return {};
  }
}

}  // namespace vx::net
