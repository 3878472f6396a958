#pragma once
// Read-only access to keys under HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER.
// Keys are never created: opening for reading works for users without
// administrator rights. Values are outside input: a value is read whole only
// up to a caller's bound, and its type is reported, never guessed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vx {

// One value as stored: its kind, and its text or number.
struct RegistryValue {
  enum class Kind {
    Text,     // REG_SZ (REG_EXPAND_SZ too, taken as written, unexpanded)
    Number,   // REG_DWORD
    Other,    // any other type (binary, multi-string, QWORD, ...)
    TooLong,  // a text longer than the caller's bound: not read
  };
  Kind Type = Kind::Other;
  std::string Text;          // Text: up to the first NUL
  std::uint32_t Number = 0;  // Number
};

// Which registry a 32-bit build opens on 64-bit Windows: its own (32-bit,
// where 32-bit installers register) or the system's native one (where Group
// Policy writes).
enum class RegistryView { Own, Native };

class RegistryKey {
 public:
  // Opens HKEY_LOCAL_MACHINE\subKey for reading; nullopt when it is missing
  // or cannot be opened.
  static std::optional<RegistryKey> OpenLocalMachine(const std::string& subKey,
                                                     RegistryView view = RegistryView::Own);
  // The same under HKEY_CURRENT_USER.
  static std::optional<RegistryKey> OpenCurrentUser(const std::string& subKey,
                                                    RegistryView view = RegistryView::Own);

  RegistryKey(RegistryKey&&) noexcept;
  RegistryKey& operator=(RegistryKey&&) noexcept;
  ~RegistryKey();

  // Opens a subkey of this key for reading.
  std::optional<RegistryKey> OpenSubKey(const std::string& subKey) const;
  // A REG_SZ or REG_EXPAND_SZ value; nullopt when missing or of another type.
  std::optional<std::string> ReadText(const std::string& valueName) const;
  // The value `valueName`; nullopt when missing. A text of more than
  // maxTextBytes bytes (its final NUL not counted) comes back as TooLong.
  std::optional<RegistryValue> ReadValue(const std::string& valueName, std::size_t maxTextBytes) const;
  // Every value name of this key.
  std::vector<std::string> ValueNames() const;

 private:
  struct Impl;
  explicit RegistryKey(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vx
