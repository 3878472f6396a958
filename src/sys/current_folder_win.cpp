/*
 * Notes the current folder before switching, and the destructor returns to it only if the switch
 * worked.
 */
#include <windows.h>

#include "sys/current_folder.h"

namespace vx {

ScopedCurrentFolder::ScopedCurrentFolder(const std::string& folder) {
  char buffer[MAX_PATH * 2] = {};
  const DWORD length = ::GetCurrentDirectoryA(sizeof buffer, buffer);
  // When the buffer is too small, the call returns the size it needs instead of a path length.
  if (length == 0 || length >= sizeof buffer) return;
  previous_.assign(buffer, length);
  entered_ = ::SetCurrentDirectoryA(folder.c_str()) != 0;
}

ScopedCurrentFolder::~ScopedCurrentFolder() {
  if (entered_) ::SetCurrentDirectoryA(previous_.c_str());
}

}  // namespace vx
