#include "net/connector.h"

#include "net/response_parser.h"
#include "net/system_proxy.h"
#include "net/tls_connection.h"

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

ProxyPlan& Connector::Plan() {
  if (!plan_) plan_.emplace(options_.Proxy);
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
                                            std::chrono::milliseconds readTimeout, SocketStatus& status) {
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
      ConnectVia(url, route.Proxy, connectTimeout, readTimeout, status, reached);
  for (const ProxyChoice& next : route.Fallbacks) {
    // Only a way that cannot be reached gives way: a proxy's refusal stands.
    if (connection || reached) break;
    connection = ConnectVia(url, next, connectTimeout, readTimeout, status, reached);
  }
  if (!connection) return nullptr;
  if (!url.Tls) return connection;
  return StartTls(std::move(connection), url.Host, *roots, options_.Revocation, readTimeout, status);
}

std::unique_ptr<Connection> Connector::ConnectVia(const ParsedUrl& url, const ProxyChoice& way,
                                                  std::chrono::milliseconds connectTimeout,
                                                  std::chrono::milliseconds readTimeout, SocketStatus& status,
                                                  bool& reached) {
  std::unique_ptr<Connection> connection =
      way ? Connect(way->Host, way->Port, connectTimeout, status, cancel_)
          : Connect(url.Host, url.Port, connectTimeout, status, cancel_);
  reached = connection != nullptr;
  if (!way) return connection;
  if (!connection) {
    status.Text += "\n(proxy " + way->Authority() + ")";
    return nullptr;
  }
  if (url.Tls) {
    status = OpenTunnel(*connection, url, *way, readTimeout);
    if (!status.Ok()) return nullptr;
  }
  return connection;
}

SocketStatus OpenTunnel(Connection& proxy, const ParsedUrl& url, const ProxyServer& via,
                        std::chrono::milliseconds timeout) {
  const std::string target = url.Authority();
  const std::string request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target +
                              "\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n";
  if (SocketStatus sent = proxy.Send(request.data(), request.size(), timeout); !sent.Ok()) {
    sent.Text += "\n(proxy " + via.Authority() + ")";
    return sent;
  }
  const std::string who = "The proxy " + via.Authority();
  // A reply to CONNECT has no body; the parser reads it like a reply to HEAD.
  ResponseParser parser(true);
  char buffer[4096];
  for (;;) {
    std::size_t received = 0;
    if (SocketStatus s = proxy.Receive(buffer, sizeof buffer, received, timeout); !s.Ok()) {
      s.Text += "\n(proxy " + via.Authority() + ")";
      return s;
    }
    if (received == 0) return {HttpError::Proxy, who + " closed the connection instead of opening a tunnel"};
    std::size_t consumed = 0;
    const ResponseParser::Result result = parser.Feed(buffer, received, &consumed);
    if (result == ResponseParser::Result::NeedMore) continue;
    if (result == ResponseParser::Result::Error)
      return {HttpError::Proxy, who + " sent a malformed reply to CONNECT: " + parser.ErrorText()};
    const ReplyHead& head = parser.Head();
    if (head.Status == 407)
      return {HttpError::Proxy,
              who + " requires authentication (" + StatusLine(head) +
                  "), which is not supported: allow this program without it, or set PROXY=none"};
    if (head.Status < 200 || head.Status > 299)
      return {HttpError::Proxy, who + " refused the tunnel to " + target + " (" + StatusLine(head) + ")"};
    // The server speaks only after the client's first TLS message: anything
    // here came from the proxy and would corrupt the handshake.
    if (consumed != received) return {HttpError::Proxy, who + " sent data after accepting the tunnel"};
    return {};
  }
}

}  // namespace vx::net
