/*
 * Builds an object's path from its digest and joins it to a folder's base URL.
 */
#include "trust/server_layout.h"

namespace vx {

std::string ObjectPath(const Sha256Digest& digest) {
  return std::string(kObjectsFolder) + "/" + DigestHex(digest);
}

std::string ObjectUrl(const std::string& base, const Sha256Digest& digest) {
  return base + ObjectPath(digest);
}

}  // namespace vx
