#include "sys/module.h"

#include "sys/scoped_handles_win.h"

namespace vx {

RegisterServerResult RegisterServerLibrary(const std::string& path) {
  using RegisterFn = HRESULT(__stdcall*)();
  // The library is freed on every path when `module` goes out of scope.
  ScopedModule module(::LoadLibraryA(path.c_str()));
  if (!module) return RegisterServerResult::LoadFailed;
  const auto registerServer = reinterpret_cast<RegisterFn>(
      reinterpret_cast<void*>(::GetProcAddress(module.Get(), "DllRegisterServer")));
  if (registerServer == nullptr) return RegisterServerResult::NoExport;
  return FAILED(registerServer()) ? RegisterServerResult::Failed : RegisterServerResult::Registered;
}

}  // namespace vx
