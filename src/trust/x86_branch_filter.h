#pragma once
// The branch filter that makes x86 code patch well. A rebuilt program's
// calls and jumps (E8 rel32, E9 rel32) change their relative targets
// wherever code moved, though they name the same functions; written as
// absolute targets (the position of the instruction's end added), the same
// call has the same bytes wherever it sits, and a patch finds them in the
// base. The maker filters base and new file before making the patch; the
// desk filters the base the same way and unfilters what the patch rebuilds.
//
// The filter works on any bytes (it cannot tell code from data): an E8 or
// E9 whose 4-byte operand's top byte is 00 or FF (a target within 16 MiB)
// has the operand's low 25 bits replaced, modulo 2^25, and the top byte
// kept as their sign. An opcode's four bytes are then passed over whether
// they changed or not; other bytes are looked at one by one. Both
// directions decide at the same places on the same bytes, so unfiltering a
// filtered buffer gives back the original bytes, whatever they are.
//
// Streaming: Filter/Unfilter convert a buffer that starts at `position` in
// the file and return how many of its bytes are final; the rest (at most 4,
// an opcode whose operand is not all there yet) must be passed again at the
// front of the next buffer, or, at the file's end, stay as they are.
#include <cstddef>
#include <cstdint>
#include <span>

namespace vx {

std::size_t FilterX86Branches(std::span<char> bytes, std::uint64_t position);
std::size_t UnfilterX86Branches(std::span<char> bytes, std::uint64_t position);

}  // namespace vx
