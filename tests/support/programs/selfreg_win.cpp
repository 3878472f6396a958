// A library that registers itself by leaving a marker file beside it:
// "<its own path>.registered". With VXTEST_SELFREG_FAIL set it reports an
// error instead, so callers' failure paths can be driven.
#include <windows.h>

#include <string>

namespace {

std::string OwnPath() {
  HMODULE self = nullptr;
  ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&OwnPath), &self);
  char path[MAX_PATH * 2] = {};
  const DWORD length = ::GetModuleFileNameA(self, path, sizeof path);
  return std::string(path, length);
}

}  // namespace

extern "C" HRESULT __stdcall DllRegisterServer() {
  if (::GetEnvironmentVariableA("VXTEST_SELFREG_FAIL", nullptr, 0) != 0) return E_FAIL;
  const std::string marker = OwnPath() + ".registered";
  HANDLE file =
      ::CreateFileA(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return E_FAIL;
  ::CloseHandle(file);
  return S_OK;
}
