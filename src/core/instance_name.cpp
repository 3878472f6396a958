/*
 * Turns an application folder's path into a lock file name of fixed length, the same at every run.
 */
#include "core/instance_name.h"

#include <cstdint>

#include "sys/number_text.h"
#include "sys/text_rules.h"

namespace vx {

std::string UserLockFileName(const std::string& appDir) {
  std::uint64_t hash = 14695981039346656037ull;
  // Lower case first, so "C:\App\" and "c:\app\" give the same name.
  for (char c : LowerCase(appDir)) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  std::uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(hash >> (56 - 8 * i));
  return "VxUpdate_Qz_" + EncodeHex(bytes, sizeof bytes) + ".lock";
}

}  // namespace vx
