#include <windows.h>

#include "sys/temp_folder.h"

namespace vx {

std::string UserTempFolder() {
  // TMP, TEMP, the profile's folder or the system folder, as the system
  // chooses; the path ends in "\".
  char buffer[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathA(sizeof buffer, buffer);
  if (length == 0 || length > MAX_PATH) return {};
  return std::string(buffer, length);
}

}  // namespace vx
