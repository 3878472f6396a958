/*
 * Empties the caller's roots, names the path in the error and always fails.
 */
#include "net/trusted_roots.h"

namespace vx::net {

bool LoadTrustedRoots(const std::string& pemPath, TrustedRoots& roots, std::string& error) {
  roots = {};
  error = "Certificates cannot be read in this build (no TLS): " + pemPath;
  return false;
}

}  // namespace vx::net
