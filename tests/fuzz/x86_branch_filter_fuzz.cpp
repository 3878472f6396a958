// The x86 branch filter on any bytes: unfiltering a filtered buffer gives it
// back exactly, and converting a stream in pieces (the undecided tail of
// each carried to the next, as the patch decoder does) gives what
// converting it whole gives, in both directions.
//   The input's first byte gives the piece size (1-256) and the next four
//   the buffer's position in its file; the rest is the buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "trust/x86_branch_filter.h"

namespace {

using Bytes = std::vector<char>;

Bytes Streamed(const Bytes& bytes, std::size_t piece, std::uint64_t position, bool filter) {
  Bytes out;
  Bytes pending;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    pending.insert(pending.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                   bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + piece)));
    const std::size_t ready =
        filter ? vx::FilterX86Branches(pending, position) : vx::UnfilterX86Branches(pending, position);
    if (ready > pending.size() || pending.size() - ready > 4) std::abort();
    out.insert(out.end(), pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(ready));
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(ready));
    position += ready;
  }
  out.insert(out.end(), pending.begin(), pending.end());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const std::size_t piece = 1 + data[0];
  const std::uint64_t position = data[1] | data[2] << 8 | data[3] << 16 | std::uint64_t{data[4]} << 24;
  const Bytes original(data + 5, data + size);
  Bytes filtered = original;
  vx::FilterX86Branches(filtered, position);
  Bytes back = filtered;
  vx::UnfilterX86Branches(back, position);
  if (back != original) std::abort();
  if (Streamed(original, piece, position, true) != filtered) std::abort();
  if (Streamed(filtered, piece, position, false) != original) std::abort();
  return 0;
}
