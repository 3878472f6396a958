#pragma once
// Read-only access to keys under HKEY_LOCAL_MACHINE. Keys are never created:
// opening for reading works for users without administrator rights.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vx {

class RegistryKey {
 public:
  // Opens HKEY_LOCAL_MACHINE\subKey for reading; nullopt when it is missing
  // or cannot be opened.
  static std::optional<RegistryKey> OpenLocalMachine(const std::string& subKey);

  RegistryKey(RegistryKey&&) noexcept;
  RegistryKey& operator=(RegistryKey&&) noexcept;
  ~RegistryKey();

  // Opens a subkey of this key for reading.
  std::optional<RegistryKey> OpenSubKey(const std::string& subKey) const;
  // A REG_SZ or REG_EXPAND_SZ value; nullopt when missing or of another type.
  std::optional<std::string> ReadText(const std::string& valueName) const;
  // Every value name of this key.
  std::vector<std::string> ValueNames() const;

 private:
  struct Impl;
  explicit RegistryKey(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vx
