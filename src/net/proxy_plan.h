#pragma once
// Which proxy carries each server's requests, decided once per run from the
// first source that says anything:
//   1. the PROXY setting ("none": direct);
//   2. the user's Internet settings: a configuration script (PAC URL or
//      automatic detection), else a fixed proxy with its bypass list;
//   3. the machine's WinHTTP proxy;
//   4. none: direct.
// A script is run once per server (scheme, host and port) with the URL of
// that server's first request, and its answer is kept for the run: the list,
// the objects and the mirrors of one server all take the same way. A script
// that cannot be fetched or run is given up for the whole run, with one log
// line, for the user's fixed proxy if there is one, else the machine's proxy,
// else direct. Automatic detection that finds no script (most networks) is
// no failure: the next source applies without a word.
// The run log gets one line naming the source, and one per server naming
// the way chosen; when no source says anything it gets none. A server whose
// way a script found by automatic detection chose is marked, so no sign-in
// goes to that proxy unless the settings allow it. What detection found
// may be kept for the day in a file (KeepDetectionIn): a start that finds
// today's memory asks no WPAD at all. System settings are read, and winhttp.dll
// loaded, only when the PROXY setting is empty, at the first request.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "net/detected_proxy_memory.h"
#include "net/pac_answer.h"
#include "net/proxy.h"
#include "net/system_proxy.h"
#include "net/url.h"

namespace vx::net {

enum class ProxySource { Setting, User, Machine, Pac, None };

// "setting", "user", "machine", "PAC", "none": as the run log names them.
std::string_view ProxySourceName(ProxySource source);

class ProxyPlan {
 public:
  using SettingsReader = std::function<SystemProxySettings()>;
  using ScriptOpener = std::function<std::unique_ptr<PacScript>(const std::string& url, bool autoDetect)>;

  // `setting` as the PROXY setting is written. The readers default to the
  // system's (system_proxy.h).
  explicit ProxyPlan(std::string setting, SettingsReader read = ReadSystemProxySettings,
                     ScriptOpener open = OpenPacScript);

  // The source in use: after a failed script, the one that replaced it.
  ProxySource Source();
  // Not empty when the source's configuration cannot be used: every
  // request fails with this text rather than going direct behind the
  // administrator's back.
  const std::string& Error();
  // The ways to url's server in the order they are tried: a proxy, or
  // nullopt for direct. Never empty.
  const std::vector<ProxyChoice>& ChoicesFor(const ParsedUrl& url);
  // Whether ChoicesFor(url) came from a script that automatic detection
  // (WPAD) found, not one the administrator named: such a proxy is signed
  // in to only when the settings allow it (net/network_options.h).
  bool FoundByDetection(const ParsedUrl& url);

  // Keeps what automatic detection finds in `path` for the day
  // (net/detected_proxy_memory.h), and takes it from there: a later start
  // that day does not wait for detection. Empty: nothing kept (tests, a
  // run that stores nothing).
  void KeepDetectionIn(std::string path) { memoryFile_ = std::move(path); }
  // A connection to url's server through the way chosen for it could not be
  // made: a way that came from the kept detection is forgotten, and the
  // next request to that server detects again.
  void ConnectionFailed(const ParsedUrl& url);

 private:
  void Decide();
  void GiveUpScript(const std::string& why);
  void LogSource();

  std::string setting_;
  SettingsReader read_;
  ScriptOpener open_;
  bool decided_ = false;
  bool quiet_ = false;
  bool sourceLogged_ = false;
  ProxySource source_ = ProxySource::None;
  ProxyConfig config_;  // every source but Pac
  std::string scriptUrl_;
  bool autoDetect_ = false;
  std::unique_ptr<PacScript> script_;
  ProxySource fallbackSource_ = ProxySource::None;
  ProxyConfig fallback_;
  std::map<std::string, std::vector<ProxyChoice>> servers_;
  std::set<std::string> detectedServers_;
  std::string memoryFile_;
  std::optional<DetectedProxies> memory_;    // what detection found today
  std::set<std::string> rememberedServers_;  // ways taken from memory_
  void Remember(const std::string& server, const std::string& answer);
  void RememberNoScript();
};

}  // namespace vx::net
