// WinHTTP's view of the proxy settings, and its script runner. winhttp.dll
// is loaded from the system folder at the first question and kept for the
// run; nothing links to it, so a run that never asks never loads it.
#include <windows.h>
#include <winhttp.h>

#include <atomic>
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
    if (url_.empty() && detectionFoundNothing) return std::nullopt;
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
    WINHTTP_AUTOPROXY_OPTIONS options = {};
    if (!url_.empty()) {
      options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
      options.lpszAutoConfigUrl = wideScript.c_str();
    }
    if (autoDetect_) {
      options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
      options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info = {};
    if (!api.GetProxyForUrl(session_, wideTarget.c_str(), &options, &info)) {
      const DWORD code = ::GetLastError();
      if (url_.empty() && code == ERROR_WINHTTP_AUTODETECTION_FAILED) {
        detectionFoundNothing = true;
        return std::nullopt;
      }
      error = ErrorText("WinHttpGetProxyForUrl", code);
      return std::nullopt;
    }
    std::string proxy = Take(info.lpszProxy);
    Take(info.lpszProxyBypass);
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) return std::string();
    return proxy;
  }

 private:
  std::string url_;
  bool autoDetect_;
  HINTERNET session_ = nullptr;
};

}  // namespace

SystemProxySettings ReadSystemProxySettings() {
  SystemProxySettings settings;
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
