// The kept list's validators file on any bytes: it sits on the desk's disk,
// where anything may have written it. No crash, and what is accepted names
// a digest of the one spelling a kept list uses and validators that can be
// sent back in a header line (no control byte).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sys/number_text.h"
#include "trust/kept_list.h"

namespace {

bool HasControlByte(const std::string& text) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7f) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto kept = vx::ParseKeptValidators(bytes);
  if (!kept) return 0;
  if (kept->DigestHex.size() != 64 || !vx::IsLowerHexText(kept->DigestHex)) std::abort();
  if (HasControlByte(kept->Validators.ETag) || HasControlByte(kept->Validators.LastModified)) std::abort();
  // What is read back is what would be written again.
  const auto again = vx::ParseKeptValidators(vx::FormatKeptValidators(kept->DigestHex, kept->Validators));
  if (!again || again->DigestHex != kept->DigestHex || again->Validators.ETag != kept->Validators.ETag ||
      again->Validators.LastModified != kept->Validators.LastModified) {
    std::abort();
  }
  return 0;
}
