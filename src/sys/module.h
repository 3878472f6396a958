#pragma once
// Loading a library and calling its self-registration export.
#include <string>

namespace vx {

enum class RegisterServerResult { Registered, LoadFailed, NoExport, Failed };

// LoadLibrary, call "DllRegisterServer", FreeLibrary. Failed when the call
// returns an error HRESULT.
RegisterServerResult RegisterServerLibrary(const std::string& path);

}  // namespace vx
