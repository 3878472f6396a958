/*
 * Takes the folder from TMPDIR, or "/tmp" when that is unset or empty, so `folder.back()` has a
 * character to read.
 */
#include <cstdlib>

#include "sys/temp_folder.h"

namespace vx {

std::string UserTempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  if (folder.back() != '/' && folder.back() != '\\') folder += '\\';
  return folder;
}

}  // namespace vx
