#pragma once
// The user's folder for temporary files: where a run writes what it cannot
// write beside the executable (its log, when the application folder is
// locked). Ends in "\"; empty when the system names none.
#include <string>

namespace vx {

std::string UserTempFolder();

}  // namespace vx
