#pragma once
#include <string>

namespace vx {

// Full path of the running executable, in the ANSI code page.
std::string ExecutablePath();

}  // namespace vx
