#include "sys/module.h"

namespace vx {

// The host cannot load Windows libraries.
RegisterServerResult RegisterServerLibrary(const std::string&) { return RegisterServerResult::LoadFailed; }

}  // namespace vx
