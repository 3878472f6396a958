#pragma once
// Whether a local copy is current, decided on time values in UTC at minute
// resolution. Both sides use the same rule, so a file stamped with the server's
// minute by one run is found current by the next, whatever the local zone or
// clock format.
#include <cstdint>

#include "sys/file_time.h"

namespace vx {

inline bool LocalCopyIsCurrent(FileTime remoteUtc, FileTime localUtc) {
  return CutToMinute(remoteUtc) <= CutToMinute(localUtc);
}

// With a format-2 list the list decides, newer or older: a local copy is
// current only when it is what its line describes, its time to the minute
// (the installed copy takes the line's minute) and, for a file installed
// byte for byte, its size. A text-mode file's size changes with its line
// ends, so only its time counts. A rolled-back line and a copy changed by
// hand both differ, and are fetched.
struct LocalCopy {
  FileTime LastWrite = 0;  // UTC
  std::int64_t Size = 0;
};
inline bool LocalCopyMatchesLine(FileTime lineUtc, std::int64_t lineSize, const LocalCopy& local,
                                 bool sizeCounts) {
  return CutToMinute(lineUtc) == CutToMinute(local.LastWrite) && (!sizeCounts || lineSize == local.Size);
}

}  // namespace vx
