/*
 * Hashes a whole buffer in one call, passing on a failed hash as nullopt, and prints digests.
 */
#include "trust/sha256.h"

#include "sys/number_text.h"

namespace vx {

std::optional<Sha256Digest> Sha256Of(std::string_view bytes) {
  Sha256 hash;
  hash.Update(bytes);
  return hash.Finish();
}

std::string DigestHex(const Sha256Digest& digest) { return EncodeHex(digest.data(), digest.size()); }

}  // namespace vx
