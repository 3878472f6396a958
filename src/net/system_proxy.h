#pragma once
// The proxy settings Windows is told, as the system keeps them. WinHTTP is
// asked only to find them out (and to run a configuration script); requests
// never travel through it. winhttp.dll is loaded at the first question, so a
// run with an explicit PROXY setting never loads it.
#include <memory>
#include <optional>
#include <string>

#include "net/proxy.h"

namespace vx::net {

// Windows: the static proxy and bypass list of the current user's Internet
// Settings (HKEY_CURRENT_USER), read afresh on each call. Elsewhere: no proxy.
ProxyConfig ReadSystemProxy();

// Everything the system says about proxies, read afresh on each call.
struct SystemProxySettings {
  // The user's Internet settings (WinHttpGetIEProxyConfigForCurrentUser,
  // else the ProxyServer values themselves): a fixed proxy and its bypass
  // list; no server when none is set.
  ProxyConfig User;
  std::string AutoConfigUrl;  // the user's PAC script; empty for none
  bool AutoDetect = false;    // the user's "detect settings automatically"
  // The machine's WinHTTP proxy (netsh winhttp, Group Policy).
  ProxyConfig Machine;
  // Why WinHTTP could not be asked, for the run log; empty when it was.
  std::string Problem;
};

// Windows: WinHTTP's answers. Elsewhere: nothing set.
SystemProxySettings ReadSystemProxySettings();

// Runs a proxy configuration script for one URL.
class PacScript {
 public:
  virtual ~PacScript() = default;
  // The script's answer for url ("PROXY a:3128; DIRECT", or WinHTTP's
  // "a:3128"; empty for direct), or nullopt with `error` when the script
  // cannot be found, fetched or run. nullopt with `error` left empty:
  // automatic detection found no script, the usual state of a network
  // without one.
  virtual std::optional<std::string> Answer(const std::string& url, std::string& error) = 0;
  // Whether the script behind the last answer was found by automatic
  // detection (WPAD) rather than fetched from the fixed URL: anyone on the
  // local network can answer that lookup, so such a proxy gets no sign-in
  // unless the settings allow it. A script that cannot tell says true.
  virtual bool FoundByDetection() const { return true; }
};

// Windows: WinHttpGetProxyForUrl with a script found by WPAD when
// autoDetect is set, else (or when detection finds none) the script at
// configUrl. The script is fetched without signing in anywhere. Elsewhere:
// a script that always fails.
std::unique_ptr<PacScript> OpenPacScript(const std::string& configUrl, bool autoDetect);

}  // namespace vx::net
