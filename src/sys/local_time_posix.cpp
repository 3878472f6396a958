/*
 * Converts between UTC and local time through the C library's time_t functions, falling back to
 * the unshifted time when a conversion fails.
 */
#include "sys/local_time.h"

#include <time.h>

namespace vx {

CivilTime UtcToLocal(FileTime utc) {
  const CivilTime whole = FileTimeToCivil(utc);
  tm utcParts{};
  // tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
  utcParts.tm_year = whole.Year - 1900;
  utcParts.tm_mon = whole.Month - 1;
  utcParts.tm_mday = whole.Day;
  utcParts.tm_hour = whole.Hour;
  utcParts.tm_min = whole.Minute;
  utcParts.tm_sec = whole.Second;
  const time_t seconds = ::timegm(&utcParts);
  tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) return whole;
  return CivilTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour,        local.tm_min,     local.tm_sec};
}

FileTime LocalToUtc(const CivilTime& local) {
  tm parts{};
  parts.tm_year = local.Year - 1900;
  parts.tm_mon = local.Month - 1;
  parts.tm_mday = local.Day;
  parts.tm_hour = local.Hour;
  parts.tm_min = local.Minute;
  parts.tm_sec = local.Second;
  // Lets mktime work out whether daylight saving applies; the zero set above would claim standard
  // time.
  parts.tm_isdst = -1;
  const time_t seconds = ::mktime(&parts);
  if (seconds == static_cast<time_t>(-1)) return CivilToFileTime(local);
  return FromUnixTime(seconds);
}

FileTime NowUtc() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return FromUnixTime(now.tv_sec, now.tv_nsec);
}

}  // namespace vx
