#include "sys/os_version.h"

#include "sys/scoped_handles_win.h"

namespace vx {

OsVersion GetOsVersion() {
  // GetVersionEx reports the version named in the manifest, not the running
  // system's; RtlGetVersion from ntdll reports the truth.
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");  // always loaded; not owned
  if (ntdll == nullptr) return {};
  const auto rtlGetVersion =
      reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
  if (rtlGetVersion == nullptr) return {};
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (rtlGetVersion(&info) != 0) return {};
  return OsVersion{info.dwMajorVersion, info.dwMinorVersion};
}

}  // namespace vx
