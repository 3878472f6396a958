#include <algorithm>
#include <optional>
#include <string>

#include "net/system_proxy.h"
#include "sys/scoped_handles_win.h"

namespace vx::net {
namespace {

constexpr char kInternetSettings[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
// Far above any real server or bypass list; a longer value is not read.
constexpr DWORD kMaxValueBytes = 64 * 1024;

std::optional<std::string> ReadText(HKEY key, const char* name) {
  DWORD type = 0;
  DWORD size = 0;
  if (::RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || size > kMaxValueBytes) return std::nullopt;
  std::string text(size, '\0');
  if (::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  // The stored value may or may not end in NUL.
  text.resize(std::min<std::size_t>(size, text.size()));
  if (const auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return text;
}

// ProxyEnable is a DWORD; some tools have written it as REG_BINARY.
bool ReadEnabled(HKEY key) {
  DWORD type = 0;
  BYTE data[8] = {};
  DWORD size = sizeof data;
  if (::RegQueryValueExA(key, "ProxyEnable", nullptr, &type, data, &size) != ERROR_SUCCESS) return false;
  if (type != REG_DWORD && type != REG_BINARY) return false;
  for (DWORD i = 0; i < size; ++i) {
    if (data[i] != 0) return true;
  }
  return false;
}

}  // namespace

ProxyConfig ReadSystemProxy() {
  HKEY raw = nullptr;
  if (::RegOpenKeyExA(HKEY_CURRENT_USER, kInternetSettings, 0, KEY_READ, &raw) != ERROR_SUCCESS) return {};
  const ScopedRegistryKey key(raw);
  if (!ReadEnabled(key.Get())) return {};
  return ProxyConfigFromWindows(true, ReadText(key.Get(), "ProxyServer").value_or(""),
                                ReadText(key.Get(), "ProxyOverride").value_or(""));
}

}  // namespace vx::net
