/*
 * Turns proxy settings text into a ProxyConfig and decides whether a proxy carries a given URL.
 * Both settings readers pass servers through ParseServer, which trims the text, splits host from
 * port and checks each part; a server that cannot be read yields a config holding only an Error.
 * ProxyFor then picks the server by the URL's scheme and drops it for loopback hosts or a bypass
 * match. Bypass entries share SplitHostPort and ParsePort with the servers, but their host is a
 * pattern for GlobMatches.
 */
#include "net/proxy.h"

#include <vector>

#include "sys/number_text.h"
#include "sys/text_rules.h"

namespace vx::net {
namespace {

// A setting's value: blanks before it, blanks or a line end after it.
std::string_view Trim(std::string_view text) {
  return TrimTrailingBytes(TrimLeadingBytes(text, " \t"), " \t\r\n");
}

// "1".."65535", digits only.
std::optional<int> ParsePort(std::string_view text) {
  // 65535 has five digits, so longer text is refused even when it is only padded with zeros:
  // "000080" gives nullopt.
  if (text.size() > 5) return std::nullopt;
  const std::optional<std::uint64_t> value = ParseDecimal(text, 65535);
  if (!value || *value < 1) return std::nullopt;
  return static_cast<int>(*value);
}

// Splits "host", "host:port", "[v6]", "[v6]:port" or a bare IPv6 literal.
// `port` stays empty when none is written.
bool SplitHostPort(std::string_view text, std::string_view& host, std::string_view& port) {
  port = {};
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos) return false;
    // The brackets are dropped: in "[::1]:3128" close is 4, so the host is the 3 characters "::1"
    // and after is ":3128".
    host = text.substr(1, close - 1);
    const std::string_view after = text.substr(close + 1);
    if (after.empty()) return true;
    if (after.front() != ':') return false;
    port = after.substr(1);
    return !port.empty();
  }
  const auto colon = text.find(':');
  // Only a single colon separates a port. "::1" has two and is kept whole as the host, while
  // "proxy:" fails rather than taking the default port.
  if (colon != std::string_view::npos && text.find(':', colon + 1) == std::string_view::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    return !port.empty();
  }
  host = text;  // no colon, or a bare IPv6 literal
  return true;
}

// A character that belongs to a path, a user part or a query means the text was more than a host,
// so it is refused. A colon passes, because IPv6 literals arrive here without brackets.
bool PlausibleHost(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= ' ' || u >= 0x7F || c == '/' || c == '@' || c == '?' || c == '#' || c == '\\' || c == '[' ||
        c == ']')
      return false;
  }
  return true;
}

// "host:port", optionally after "http://" and before a final "/".
std::optional<ProxyServer> ParseServer(std::string_view text) {
  text = Trim(text);
  if (StartsWithIgnoringCase(text, "http://")) text.remove_prefix(7);
  if (!text.empty() && text.back() == '/') text.remove_suffix(1);
  std::string_view host;
  std::string_view port;
  if (!SplitHostPort(text, host, port) || !PlausibleHost(host)) return std::nullopt;
  // Port 80 stands only when no port is written; a written port that is out of range refuses the
  // whole server.
  ProxyServer server{std::string(host), 80};
  if (!port.empty()) {
    const auto value = ParsePort(port);
    if (!value) return std::nullopt;
    server.Port = *value;
  }
  return server;
}

// '*' matches any run of characters, everything else itself (ASCII case
// folded). Iterative, so a hostile pattern cannot recurse deeply.
bool GlobMatches(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t starP = std::string_view::npos;
  std::size_t starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
    } else if (p < pattern.size() && AsciiLower(pattern[p]) == AsciiLower(text[t])) {
      ++p;
      ++t;
    } else if (starP != std::string_view::npos) {
      // On a mismatch the latest star takes one more character and matching resumes right after
      // it. With "*.a" and "x.b.a" the first try fails at "b"; starT moves on to 3, where ".a"
      // fits the end.
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up, so anything but stars left in the pattern is a mismatch: "a*b" does not
  // match "a".
  return p == pattern.size();
}

bool IsLoopback(std::string_view host) {
  const std::string h = LowerCase(host);
  if (h == "localhost" || h == "::1" || h == "0:0:0:0:0:0:0:1") return true;
  if (h.rfind("127.", 0) != 0) return false;
  // Only digits and dots may follow, so a name like "127.example.com" does not count as loopback.
  return h.find_first_not_of(".0123456789") == std::string::npos;
}

bool EntryMatches(std::string_view entry, const ParsedUrl& url) {
  if (LowerCase(entry) == "<local>") {
    // An IPv6 literal has no dot either; the colon test keeps it from counting as a local name.
    return url.Host.find('.') == std::string::npos && url.Host.find(':') == std::string::npos;
  }
  if (const auto scheme = entry.find("://"); scheme != std::string_view::npos) {
    const std::string name = LowerCase(entry.substr(0, scheme));
    if (name != (url.Tls ? "https" : "http")) return false;
    entry.remove_prefix(scheme + 3);
  }
  if (!entry.empty() && entry.back() == '/') entry.remove_suffix(1);
  std::string_view host;
  std::string_view port;
  if (!SplitHostPort(entry, host, port) || host.empty()) return false;
  if (!port.empty()) {
    const auto value = ParsePort(port);
    // A written port must equal the URL's, and an entry without one covers every port. A port that
    // cannot be read makes the entry match nothing.
    if (!value || *value != url.Port) return false;
  }
  return GlobMatches(host, url.Host);
}

}  // namespace

std::string ProxyServer::Authority() const {
  return (Host.find(':') != std::string::npos ? "[" + Host + "]" : Host) + ":" + std::to_string(Port);
}

std::optional<ProxyConfig> ProxyConfigFromSetting(std::string_view value) {
  value = Trim(value);
  if (value.empty()) return std::nullopt;
  ProxyConfig config;
  // A config without servers means direct, unlike nullopt, which leaves the choice to the next
  // source.
  if (LowerCase(value) == "none") return config;
  const auto server = ParseServer(value);
  if (!server) {
    config.Error = "The PROXY setting \"" + std::string(value) + "\" is not host:port or none";
    return config;
  }
  config.Http = server;
  config.Https = server;
  return config;
}

ProxyConfig ProxyConfigFromWindows(bool enabled, std::string_view server, std::string_view bypass) {
  ProxyConfig config;
  if (!enabled || Trim(server).empty()) return config;
  config.Bypass = std::string(bypass);
  config.BypassLoopback = true;
  for (std::string_view entry : SplitAtAny(bypass, "; \t,\r\n")) {
    if (LowerCase(entry) == "<-loopback>") config.BypassLoopback = false;
  }
  // Builds a fresh config, so neither the bypass list nor a server already read from an earlier
  // entry travels along with the error.
  const auto unusable = [&] {
    ProxyConfig failed;
    failed.Error = "The system proxy setting \"" + std::string(Trim(server)) + "\" cannot be used";
    return failed;
  };
  if (server.find('=') == std::string_view::npos) {
    const auto one = ParseServer(server);
    if (!one) return unusable();
    config.Http = one;
    config.Https = one;
    return config;
  }
  for (std::string_view entry : SplitAtAny(server, "; \t\r\n")) {
    const auto equals = entry.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string scheme = LowerCase(Trim(entry.substr(0, equals)));
    if (scheme != "http" && scheme != "https") continue;
    // In "http=a:3128;https=b:8080" each entry fills its own scheme. A scheme that is not listed
    // keeps nullopt and goes direct; if one is listed twice, the later entry wins.
    const auto parsed = ParseServer(entry.substr(equals + 1));
    if (!parsed) return unusable();
    (scheme == "http" ? config.Http : config.Https) = parsed;
  }
  return config;
}

bool BypassListMatches(std::string_view list, const ParsedUrl& url) {
  for (std::string_view entry : SplitAtAny(list, "; \t,\r\n")) {
    if (EntryMatches(entry, url)) return true;
  }
  return false;
}

std::optional<ProxyServer> ProxyFor(const ProxyConfig& config, const ParsedUrl& url) {
  const std::optional<ProxyServer>& server = url.Tls ? config.Https : config.Http;
  if (!server) return std::nullopt;
  if (config.BypassLoopback && IsLoopback(url.Host)) return std::nullopt;
  if (BypassListMatches(config.Bypass, url)) return std::nullopt;
  return server;
}

}  // namespace vx::net
