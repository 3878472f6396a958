#pragma once

namespace vx {

struct OsVersion {
  unsigned Major = 0;
  unsigned Minor = 0;
};

// The real version of the running system (not the manifest-limited one).
OsVersion GetOsVersion();

}  // namespace vx
