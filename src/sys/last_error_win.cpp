/*
 * Reads, describes and restores the calling thread's Win32 last-error code.
 */
#include <windows.h>

#include "sys/last_error.h"

namespace vx {

unsigned long LastErrorCode() { return ::GetLastError(); }

std::string ErrorCodeText(unsigned long code) {
  char buffer[512];
  // Inserts are ignored because no arguments are passed for markers such as %1. A failed lookup
  // returns length 0, which becomes an empty text.
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK, nullptr,
      code, 0, buffer, sizeof buffer, nullptr);
  std::string text(buffer, length);
  // The system's texts end in blanks and line breaks.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}

LastErrorKeeper::LastErrorKeeper() : code_(::GetLastError()) {}
LastErrorKeeper::~LastErrorKeeper() { ::SetLastError(code_); }

}  // namespace vx
