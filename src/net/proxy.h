#pragma once
// Which proxy, if any, carries a request. Two sources: the PROXY setting
// ("host:port" or "none"), and the user's system proxy settings in the form
// Windows keeps them (a server for every scheme or "http=...;https=...", and a
// bypass list). Which source applies, and configuration scripts, are the
// ProxyPlan's (proxy_plan.h).
#include <optional>
#include <string>
#include <string_view>

#include "net/url.h"

namespace vx::net {

struct ProxyServer {
  std::string Host;  // an IPv6 literal keeps no brackets
  int Port = 80;
  std::string Authority() const;  // "host:port", "[v6]:port"
  bool operator==(const ProxyServer&) const = default;
};

struct ProxyConfig {
  std::optional<ProxyServer> Http;   // carries http:// requests, in absolute form
  std::optional<ProxyServer> Https;  // carries https:// requests, through CONNECT
  // Hosts that go direct, as Windows writes the list: entries separated by
  // ";" (blanks and "," too), "*" matching any run of characters, an optional
  // "scheme://" and ":port", and "<local>" for every name without a dot.
  std::string Bypass;
  // Windows never sends loopback hosts (localhost, 127.*, ::1) to the system
  // proxy unless the bypass list holds "<-loopback>".
  bool BypassLoopback = false;
  // The setting cannot be used: every request fails with this text rather
  // than going direct behind the administrator's back.
  std::string Error;
};

// The PROXY setting. nullopt for an empty value (the system settings apply);
// "none" (any case) for direct connections; else "host:port" ("http://" may
// precede it, the port defaults to 80) for every request, with no bypass.
std::optional<ProxyConfig> ProxyConfigFromSetting(std::string_view value);

// The system settings as the Internet Settings values hold them
// (ProxyEnable, ProxyServer, ProxyOverride). A server entry naming neither
// http nor https (ftp=, socks=) is ignored; a malformed http or https entry
// makes the whole configuration unusable (Error).
ProxyConfig ProxyConfigFromWindows(bool enabled, std::string_view server, std::string_view bypass);

// True when an entry of the bypass list sends url direct.
bool BypassListMatches(std::string_view list, const ParsedUrl& url);

// The proxy that carries url, or nullopt to connect direct. Ignores Error.
std::optional<ProxyServer> ProxyFor(const ProxyConfig& config, const ParsedUrl& url);

}  // namespace vx::net
