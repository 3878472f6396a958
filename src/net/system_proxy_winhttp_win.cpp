// WinHTTP's view of the proxy settings, and its script runner. winhttp.dll
// is loaded from the system folder at the first question and kept for the
// run; nothing links to it, so a run that never asks never loads it.
#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <string>

#include "net/system_proxy.h"
#include "sys/utf8.h"

namespace vx::net {
namespace {

using GetIeConfig = BOOL(WINAPI*)(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG*);
using GetDefaultConfig = BOOL(WINAPI*)(WINHTTP_PROXY_INFO*);
using Open = HINTERNET(WINAPI*)(LPCWSTR, DWORD, LPCWSTR, LPCWSTR, DWORD);
using SetTimeouts = BOOL(WINAPI*)(HINTERNET, int, int, int, int);
using GetProxyForUrl = BOOL(WINAPI*)(HINTERNET, LPCWSTR, WINHTTP_AUTOPROXY_OPTIONS*, WINHTTP_PROXY_INFO*);
using CloseHandle = BOOL(WINAPI*)(HINTERNET);

// How long a script may take to arrive, per step (resolve, connect, send,
// receive).
constexpr int kScriptTimeoutMs = 10000;

struct WinHttp {
  GetIeConfig GetIeConfig = nullptr;
  GetDefaultConfig GetDefaultConfig = nullptr;
  Open Open = nullptr;
  SetTimeouts SetTimeouts = nullptr;
  GetProxyForUrl GetProxyForUrl = nullptr;
  CloseHandle CloseHandle = nullptr;
  bool Loaded() const {
    return GetIeConfig && GetDefaultConfig && Open && SetTimeouts && GetProxyForUrl && CloseHandle;
  }
};

template <typename F>
void Find(HMODULE module, const char* name, F& out) {
  out = reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// Loaded once; never freed, as scripts may still run on its threads.
const WinHttp& Api() {
  static const WinHttp api = [] {
    WinHttp found;
    const HMODULE module = ::LoadLibraryExW(L"winhttp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) return found;
    Find(module, "WinHttpGetIEProxyConfigForCurrentUser", found.GetIeConfig);
    Find(module, "WinHttpGetDefaultProxyConfiguration", found.GetDefaultConfig);
    Find(module, "WinHttpOpen", found.Open);
    Find(module, "WinHttpSetTimeouts", found.SetTimeouts);
    Find(module, "WinHttpGetProxyForUrl", found.GetProxyForUrl);
    Find(module, "WinHttpCloseHandle", found.CloseHandle);
    return found;
  }();
  return api;
}

// Takes a string WinHTTP allocated, freeing it.
std::string Take(LPWSTR text) {
  if (!text) return {};
  std::string utf8 = Utf8FromWide(text);
  ::GlobalFree(text);
  return utf8;
}

// URLs here are ASCII (percent-encoded); anything else is refused.
bool Widen(const std::string& text, std::wstring& wide) {
  wide.clear();
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
    wide.push_back(static_cast<wchar_t>(c));
  }
  return true;
}

std::string ErrorText(const char* call, DWORD code) {
  return std::string(call) + " failed with error " + std::to_string(code);
}

// Detection that found no script is not tried again in the same process:
// it takes up to a second on a network without one.
std::atomic<bool> detectionFoundNothing{false};

class WinHttpScript final : public PacScript {
 public:
  WinHttpScript(const std::string& url, bool autoDetect) : url_(url), autoDetect_(autoDetect) {}
  ~WinHttpScript() override {
    if (session_) Api().CloseHandle(session_);
  }

  std::optional<std::string> Answer(const std::string& target, std::string& error) override {
    const WinHttp& api = Api();
    if (!api.Loaded()) {
      error = "winhttp.dll cannot be loaded";
      return std::nullopt;
    }
    if (!session_) {
      session_ = api.Open(L"VxUpdate", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, 0);
      if (!session_) {
        error = ErrorText("WinHttpOpen", ::GetLastError());
        return std::nullopt;
      }
      api.SetTimeouts(session_, kScriptTimeoutMs, kScriptTimeoutMs, kScriptTimeoutMs, kScriptTimeoutMs);
    }
    std::wstring wideTarget;
    std::wstring wideScript;
    if (!Widen(target, wideTarget) || !Widen(url_, wideScript)) {
      error = "a URL holds bytes outside ASCII";
      return std::nullopt;
    }
    // Detection and the fixed URL are asked one after the other, in the
    // order WinHTTP would take them together, so the plan knows which of
    // the two named the proxy.
    if (autoDetect_ && !detectionFoundNothing) {
      WINHTTP_AUTOPROXY_OPTIONS options = {};
      options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
      options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
      DWORD code = 0;
      if (std::optional<std::string> proxy = Ask(wideTarget, options, code)) {
        foundByDetection_ = true;
        return proxy;
      }
      if (code == ERROR_WINHTTP_AUTODETECTION_FAILED) {
        detectionFoundNothing = true;
      } else if (url_.empty()) {
        error = ErrorText("WinHttpGetProxyForUrl", code);
        return std::nullopt;
      }
    }
    if (url_.empty()) return std::nullopt;
    WINHTTP_AUTOPROXY_OPTIONS options = {};
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = wideScript.c_str();
    DWORD code = 0;
    std::optional<std::string> proxy = Ask(wideTarget, options, code);
    if (!proxy) error = ErrorText("WinHttpGetProxyForUrl", code);
    foundByDetection_ = false;
    return proxy;
  }

  bool FoundByDetection() const override { return foundByDetection_; }

 private:
  // The script's answer ("" for direct), or nullopt with WinHTTP's error.
  std::optional<std::string> Ask(const std::wstring& target, WINHTTP_AUTOPROXY_OPTIONS& options,
                                 DWORD& code) {
    // The script is fetched without the user's credentials: whoever serves
    // it (a WPAD answer, a server on the way) has no claim to them.
    options.fAutoLogonIfChallenged = FALSE;
    WINHTTP_PROXY_INFO info = {};
    if (!Api().GetProxyForUrl(session_, target.c_str(), &options, &info)) {
      code = ::GetLastError();
      return std::nullopt;
    }
    std::string proxy = Take(info.lpszProxy);
    Take(info.lpszProxyBypass);
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) return std::string();
    return proxy;
  }

  std::string url_;
  bool autoDetect_;
  bool foundByDetection_ = true;
  HINTERNET session_ = nullptr;
};

// The flags word of a connection settings blob (DefaultConnectionSettings,
// WinHttpSettings): a format word, a change counter, then the flags.
constexpr DWORD kFlagsOffset = 8;
constexpr DWORD kProxyNamed = 0x02;
constexpr DWORD kScriptUrl = 0x04;
constexpr DWORD kAutoDetect = 0x08;

std::optional<DWORD> ConnectionFlags(HKEY root, const wchar_t* key, const wchar_t* value) {
  BYTE data[4096];
  DWORD size = sizeof data;
  DWORD type = 0;
  if (::RegGetValueW(root, key, value, RRF_RT_REG_BINARY, &type, data, &size) != ERROR_SUCCESS)
    return std::nullopt;
  if (size < kFlagsOffset + sizeof(DWORD)) return std::nullopt;
  DWORD flags = 0;
  std::memcpy(&flags, data + kFlagsOffset, sizeof flags);
  return flags;
}

std::optional<DWORD> Dword(HKEY root, const wchar_t* key, const wchar_t* value) {
  DWORD data = 0;
  DWORD size = sizeof data;
  if (::RegGetValueW(root, key, value, RRF_RT_REG_DWORD, nullptr, &data, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return data;
}

bool HasValue(HKEY root, const wchar_t* key, const wchar_t* value) {
  return ::RegGetValueW(root, key, value, RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// True only when the registry says plainly that every source is direct: the
// user's settings name no proxy, no script and no detection, no policy makes
// them per machine, and the machine's WinHTTP proxy is unset or direct. Then
// nothing is loaded; in any doubt WinHTTP is asked.
bool RegistrySaysDirect() {
  constexpr wchar_t kSettings[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  constexpr wchar_t kConnections[] =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
  constexpr wchar_t kPolicy[] = L"Software\\Policies\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  const std::optional<DWORD> user =
      ConnectionFlags(HKEY_CURRENT_USER, kConnections, L"DefaultConnectionSettings");
  if (!user || (*user & (kProxyNamed | kScriptUrl | kAutoDetect)) != 0) return false;
  if (Dword(HKEY_CURRENT_USER, kSettings, L"ProxyEnable").value_or(0) != 0) return false;
  if (HasValue(HKEY_CURRENT_USER, kSettings, L"AutoConfigURL")) return false;
  if (Dword(HKEY_LOCAL_MACHINE, kPolicy, L"ProxySettingsPerUser") == 0u) return false;
  if (HasValue(HKEY_LOCAL_MACHINE, kConnections, L"WinHttpSettings")) {
    const std::optional<DWORD> machine =
        ConnectionFlags(HKEY_LOCAL_MACHINE, kConnections, L"WinHttpSettings");
    if (!machine || (*machine & kProxyNamed) != 0) return false;
  }
  return true;
}

}  // namespace

SystemProxySettings ReadSystemProxySettings() {
  SystemProxySettings settings;
  // The usual desk says direct: its start loads no WinHTTP.
  if (RegistrySaysDirect()) return settings;
  const WinHttp& api = Api();
  if (!api.Loaded()) {
    settings.Problem = "winhttp.dll cannot be loaded: only the Internet Settings values are read";
    settings.User = ReadSystemProxy();
    return settings;
  }
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user = {};
  if (api.GetIeConfig(&user)) {
    settings.AutoDetect = user.fAutoDetect != FALSE;
    settings.AutoConfigUrl = Take(user.lpszAutoConfigUrl);
    const std::string proxy = Take(user.lpszProxy);
    const std::string bypass = Take(user.lpszProxyBypass);
    settings.User = ProxyConfigFromWindows(true, proxy, bypass);
  } else {
    settings.Problem = ErrorText("WinHttpGetIEProxyConfigForCurrentUser", ::GetLastError());
  }
  // The same settings as the Internet options write them, where WinHTTP
  // found no fixed proxy in its binary form.
  if (!settings.User.Http && !settings.User.Https && settings.User.Error.empty())
    settings.User = ReadSystemProxy();
  WINHTTP_PROXY_INFO machine = {};
  if (api.GetDefaultConfig(&machine)) {
    const std::string proxy = Take(machine.lpszProxy);
    const std::string bypass = Take(machine.lpszProxyBypass);
    if (machine.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY)
      settings.Machine = ProxyConfigFromWindows(true, proxy, bypass);
  } else if (settings.Problem.empty()) {
    settings.Problem = ErrorText("WinHttpGetDefaultProxyConfiguration", ::GetLastError());
  }
  return settings;
}

std::unique_ptr<PacScript> OpenPacScript(const std::string& configUrl, bool autoDetect) {
  return std::make_unique<WinHttpScript>(configUrl, autoDetect);
}

}  // namespace vx::net
