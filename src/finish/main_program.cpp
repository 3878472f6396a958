/*
 * Builds the quoted command line; appDir must already end in its separator.
 */
#include "finish/main_program.h"

namespace vx {

std::string MainProgramCommandLine(const std::string& appDir, const std::string& mainProgram,
                                   const std::string& mainParams) {
  return "\"" + appDir + mainProgram + "\" " + mainParams;
}

}  // namespace vx
