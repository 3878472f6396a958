#include "core/instance_name.h"

#include <cstdint>

#include "sys/text_rules.h"

namespace vx {

std::string InstanceMutexName(const std::string& appDir) {
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : LowerCase(appDir)) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string name = "Global\\VxUpdate_Qz_";
  for (int shift = 60; shift >= 0; shift -= 4) name += kDigits[(hash >> shift) & 0xF];
  return name;
}

}  // namespace vx
