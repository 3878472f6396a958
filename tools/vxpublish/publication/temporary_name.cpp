/*
 * Makes and recognises one name shape, so a changed suffix or digit count must be changed in both
 * functions.
 */
#include "publication/temporary_name.h"

#include <cstdint>
#include <random>

#include "sys/number_text.h"

namespace vx::publish {

std::string TemporaryBeside(const std::string& target) {
  static std::random_device source;
  std::uint8_t bits[8];
  for (std::size_t i = 0; i < sizeof bits; i += 4) {
    const std::uint32_t word = source();
    // Low byte first: the word 0x11223344 is stored as 44 33 22 11.
    for (std::size_t b = 0; b < 4; ++b) bits[i + b] = static_cast<std::uint8_t>(word >> (8 * b));
  }
  return target + ".tmp." + EncodeHex(bits, sizeof bits);
}

bool IsTemporaryOf(const std::string& name, const std::string& target) {
  const std::string prefix = target + ".tmp.";
  // The 16 is two digits for each of 8 bytes.
  return name.size() == prefix.size() + 16 && name.compare(0, prefix.size(), prefix) == 0 &&
         IsLowerHexText(std::string_view(name).substr(prefix.size()));
}

}  // namespace vx::publish
