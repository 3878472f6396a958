/*
 * Identifies the machine by a registry value, or by its computer name when that gives nothing.
 * Both helpers report failure as an empty string, which is what moves ReadMachineIdentity on to
 * its next source.
 */
#include <windows.h>

#include "sys/machine_identity.h"
#include "sys/scoped_handles_win.h"

namespace vx {
namespace {

// A 32-bit process on 64-bit Windows sees SOFTWARE\WOW6432Node, which has
// no MachineGuid: the 64-bit view is asked for explicitly.
std::string MachineGuid() {
  HKEY key = nullptr;
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Cryptography", 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
    return {};
  const ScopedRegistryKey owned(key);
  char value[256] = {};
  DWORD type = 0;
  // One byte is held back for a NUL: registry text may be stored without one, so the value is
  // terminated by hand below.
  DWORD size = sizeof value - 1;
  if (::RegQueryValueExA(key, "MachineGuid", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return {};
  value[size < sizeof value ? size : sizeof value - 1] = '\0';
  return value;
}

std::string ComputerName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  if (!::GetComputerNameA(name, &size)) return {};
  return std::string(name, size);
}

}  // namespace

MachineIdentity ReadMachineIdentity() {
  if (std::string guid = MachineGuid(); !guid.empty()) return {guid, "MachineGuid"};
  if (std::string name = ComputerName(); !name.empty()) return {name, "computer name"};
  return {};
}

}  // namespace vx
