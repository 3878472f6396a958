#include "trust/x86_branch_filter.h"

namespace vx {
namespace {

constexpr std::uint32_t kOperandMask = (std::uint32_t{1} << 25) - 1;

std::size_t Convert(std::span<char> bytes, std::uint64_t position, bool forward) {
  auto* b = reinterpret_cast<unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i + 5 <= size) {
    if (b[i] != 0xE8 && b[i] != 0xE9) {
      ++i;
      continue;
    }
    // The four bytes after an opcode are passed over even when they stay:
    // were one of them looked at as an opcode and converted, the byte this
    // test reads would differ between filtering and unfiltering.
    if (b[i + 4] != 0x00 && b[i + 4] != 0xFF) {
      i += 5;
      continue;
    }
    const std::uint32_t operand =
        static_cast<std::uint32_t>(b[i + 1]) | static_cast<std::uint32_t>(b[i + 2]) << 8 |
        static_cast<std::uint32_t>(b[i + 3]) << 16 | (b[i + 4] == 0xFF ? std::uint32_t{1} << 24 : 0);
    // Only the low 25 bits of the instruction's end matter modulo 2^25.
    const auto end = static_cast<std::uint32_t>(position + i + 5);
    const std::uint32_t converted = (forward ? operand + end : operand - end) & kOperandMask;
    b[i + 1] = static_cast<unsigned char>(converted);
    b[i + 2] = static_cast<unsigned char>(converted >> 8);
    b[i + 3] = static_cast<unsigned char>(converted >> 16);
    b[i + 4] = (converted >> 24) != 0 ? 0xFF : 0x00;
    i += 5;
  }
  // An opcode in the last four bytes may still be followed by its operand.
  while (i < size && b[i] != 0xE8 && b[i] != 0xE9) ++i;
  return i;
}

}  // namespace

std::size_t FilterX86Branches(std::span<char> bytes, std::uint64_t position) {
  return Convert(bytes, position, true);
}

std::size_t UnfilterX86Branches(std::span<char> bytes, std::uint64_t position) {
  return Convert(bytes, position, false);
}

}  // namespace vx
