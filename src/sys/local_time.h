#pragma once
// Conversions between UTC and the user's local time, the same rule both ways
// so that a time written by one run reads back identically in the next.
#include "sys/file_time.h"

namespace vx {

CivilTime UtcToLocal(FileTime utc);
FileTime LocalToUtc(const CivilTime& local);
FileTime NowUtc();

}  // namespace vx
