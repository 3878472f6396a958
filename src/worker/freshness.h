#pragma once
// Whether a local copy is current, decided on time values in UTC at minute
// resolution. Both sides use the same rule, so a file stamped with the server's
// minute by one run is found current by the next, whatever the local zone or
// clock format.
#include "sys/file_time.h"

namespace vx {

inline bool LocalCopyIsCurrent(FileTime remoteUtc, FileTime localUtc) {
  return CutToMinute(remoteUtc) <= CutToMinute(localUtc);
}

}  // namespace vx
