#include "sys/registry.h"

#include <cstring>
#include <vector>

#include "sys/scoped_handles_win.h"

// The shipped program is a 32-bit build: on 64-bit Windows it sees the 32-bit
// registry view (WOW64 redirects SOFTWARE to SOFTWARE\WOW6432Node), which is
// where 32-bit installers register themselves. No view flag is given on
// purpose.

namespace vx {

struct RegistryKey::Impl {
  ScopedRegistryKey Key;
};

namespace {

std::optional<ScopedRegistryKey> OpenForReading(HKEY parent, const std::string& subKey,
                                                RegistryView view = RegistryView::Own) {
  HKEY key = nullptr;
  const REGSAM access = KEY_READ | (view == RegistryView::Native ? KEY_WOW64_64KEY : 0);
  // Opened, never created: reading works without administrator rights.
  if (::RegOpenKeyExA(parent, subKey.c_str(), 0, access, &key) != ERROR_SUCCESS) return std::nullopt;
  return ScopedRegistryKey(key);
}

}  // namespace

RegistryKey::RegistryKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;
RegistryKey::~RegistryKey() = default;

std::optional<RegistryKey> RegistryKey::OpenLocalMachine(const std::string& subKey, RegistryView view) {
  auto key = OpenForReading(HKEY_LOCAL_MACHINE, subKey, view);
  if (!key) return std::nullopt;
  return RegistryKey(std::make_unique<Impl>(Impl{std::move(*key)}));
}

std::optional<RegistryKey> RegistryKey::OpenCurrentUser(const std::string& subKey, RegistryView view) {
  auto key = OpenForReading(HKEY_CURRENT_USER, subKey, view);
  if (!key) return std::nullopt;
  return RegistryKey(std::make_unique<Impl>(Impl{std::move(*key)}));
}

std::optional<RegistryKey> RegistryKey::OpenSubKey(const std::string& subKey) const {
  if (!impl_) return std::nullopt;
  auto key = OpenForReading(impl_->Key.Get(), subKey);
  if (!key) return std::nullopt;
  return RegistryKey(std::make_unique<Impl>(Impl{std::move(*key)}));
}

std::optional<std::string> RegistryKey::ReadText(const std::string& valueName) const {
  if (!impl_) return std::nullopt;
  DWORD type = 0;
  DWORD size = 0;
  if (::RegQueryValueExA(impl_->Key.Get(), valueName.c_str(), nullptr, &type, nullptr, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
  // The value may change between the two calls; grow and retry a few times.
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::vector<BYTE> data(size + 1, 0);
    DWORD got = size;
    const LONG result =
        ::RegQueryValueExA(impl_->Key.Get(), valueName.c_str(), nullptr, &type, data.data(), &got);
    if (result == ERROR_MORE_DATA) {
      size = got;
      continue;
    }
    if (result != ERROR_SUCCESS) return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    // Stored strings may or may not end in NUL; the text stops at the first.
    std::string text(reinterpret_cast<const char*>(data.data()), got);
    const auto nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
  }
  return std::nullopt;
}

std::optional<RegistryValue> RegistryKey::ReadValue(const std::string& valueName,
                                                    std::size_t maxTextBytes) const {
  if (!impl_) return std::nullopt;
  // One read into a buffer of the bound: a value that does not fit is
  // refused rather than cut, and one that changes meanwhile is read as it is
  // at that single call.
  std::vector<BYTE> data(maxTextBytes + 2, 0);
  DWORD type = 0;
  DWORD got = static_cast<DWORD>(data.size());
  const LONG result =
      ::RegQueryValueExA(impl_->Key.Get(), valueName.c_str(), nullptr, &type, data.data(), &got);
  RegistryValue value;
  if (result == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (result == ERROR_MORE_DATA) {
    value.Type =
        (type == REG_SZ || type == REG_EXPAND_SZ) ? RegistryValue::Kind::TooLong : RegistryValue::Kind::Other;
    return value;
  }
  if (result != ERROR_SUCCESS) return std::nullopt;
  if (type == REG_DWORD) {
    if (got != sizeof(DWORD)) return value;  // Other: a DWORD of another size is no number
    DWORD number = 0;
    std::memcpy(&number, data.data(), sizeof number);
    value.Type = RegistryValue::Kind::Number;
    value.Number = number;
    return value;
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) return value;
  std::string text(reinterpret_cast<const char*>(data.data()), got);
  if (const auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  if (text.size() > maxTextBytes) {
    value.Type = RegistryValue::Kind::TooLong;
    return value;
  }
  value.Type = RegistryValue::Kind::Text;
  value.Text = std::move(text);
  return value;
}

std::vector<std::string> RegistryKey::ValueNames() const {
  std::vector<std::string> names;
  if (!impl_) return names;
  DWORD longest = 0;
  if (::RegQueryInfoKeyA(impl_->Key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         &longest, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    return names;
  }
  std::vector<char> buffer(longest + 1);
  for (DWORD index = 0;; ++index) {
    DWORD length = static_cast<DWORD>(buffer.size());
    const LONG result =
        ::RegEnumValueA(impl_->Key.Get(), index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_MORE_DATA) {
      buffer.resize(buffer.size() * 2);
      --index;
      continue;
    }
    if (result != ERROR_SUCCESS) break;
    names.emplace_back(buffer.data(), length);
  }
  return names;
}

}  // namespace vx
