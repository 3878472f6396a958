#pragma once
// The database client's registry entries as a test sets them up: the tree
// HKLM\SOFTWARE\ORACLE is removed before and after, so every test starts
// from a machine without a client.
#include <windows.h>

#include <string>

namespace vx::test {

inline constexpr char kOracleKey[] = "SOFTWARE\\ORACLE";
inline constexpr char kHomesKey[] = "SOFTWARE\\ORACLE\\ALL_HOMES";

inline bool LocalMachineKeyExists(const std::string& subKey) {
  HKEY key = nullptr;
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  ::RegCloseKey(key);
  return true;
}

class OracleKeys {
 public:
  OracleKeys() { Remove(); }
  ~OracleKeys() { Remove(); }
  OracleKeys(const OracleKeys&) = delete;
  OracleKeys& operator=(const OracleKeys&) = delete;

  // Creates the key under HKLM\SOFTWARE\ORACLE\ALL_HOMES ("" for the key
  // itself) and sets a text value in it.
  bool SetText(const std::string& subKey, const std::string& name, const std::string& value) {
    return Set(subKey, name, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
               static_cast<DWORD>(value.size() + 1));
  }
  bool SetNumber(const std::string& subKey, const std::string& name, DWORD value) {
    return Set(subKey, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  bool MakeKey(const std::string& subKey) {
    HKEY key = Create(subKey);
    if (!key) return false;
    ::RegCloseKey(key);
    return true;
  }
  // A client with home `number` installed in `home`.
  bool Install(const std::string& home, const std::string& number = "0") {
    return SetText("", "LAST_HOME", number) && SetText("ID" + number, "PATH", home);
  }

 private:
  static std::string Full(const std::string& subKey) {
    return subKey.empty() ? std::string(kHomesKey) : std::string(kHomesKey) + "\\" + subKey;
  }
  static HKEY Create(const std::string& subKey) {
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, Full(subKey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &key, nullptr) != ERROR_SUCCESS) {
      return nullptr;
    }
    return key;
  }
  static bool Set(const std::string& subKey, const std::string& name, DWORD type, const BYTE* data,
                  DWORD size) {
    HKEY key = Create(subKey);
    if (!key) return false;
    const bool ok = ::RegSetValueExA(key, name.c_str(), 0, type, data, size) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    return ok;
  }
  static void Remove() {
    ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, kOracleKey), ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, kOracleKey);
  }
};

}  // namespace vx::test
