#pragma once
// FileTime <-> FILETIME: the same tick scale, split into two 32-bit halves.
#include <windows.h>

#include <cstdint>

#include "sys/file_time.h"

namespace vx {

inline FILETIME ToFiletime(FileTime time) {
  const auto ticks = static_cast<std::uint64_t>(time);
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}

inline FileTime FromFiletime(const FILETIME& ft) {
  return static_cast<FileTime>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

}  // namespace vx
