#pragma once
#include <string>

namespace vx {

// The main program's command line: its full path in double quotes, one
// blank, then its parameters (the blank stays when there are none).
std::string MainProgramCommandLine(const std::string& appDir, const std::string& mainProgram,
                                   const std::string& mainParams);

}  // namespace vx
