/*
 * Cuts the program's path after its last backslash, or to nothing without one.
 */
#include "sys_fixture_win.h"

#include "sys/executable_path.h"

namespace vx::test {

std::string ProgramFolder() {
  const std::string path = ExecutablePath();
  return path.substr(0, path.find_last_of('\\') + 1);
}

}  // namespace vx::test
