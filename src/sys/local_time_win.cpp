#include "sys/local_time.h"

#include <cstdint>

#include "sys/file_time_win.h"
#include "sys/scoped_handles_win.h"

namespace vx {
namespace {

SYSTEMTIME ToSystemTime(const CivilTime& c) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(c.Year);
  st.wMonth = static_cast<WORD>(c.Month);
  st.wDay = static_cast<WORD>(c.Day);
  st.wHour = static_cast<WORD>(c.Hour);
  st.wMinute = static_cast<WORD>(c.Minute);
  st.wSecond = static_cast<WORD>(c.Second);
  return st;
}

CivilTime FromSystemTime(const SYSTEMTIME& st) {
  return CivilTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

}  // namespace

// Both directions use the time-zone rule in force on the given date (not the
// rule of today, as FileTimeToLocalFileTime would), so they invert each other.

CivilTime UtcToLocal(FileTime utc) {
  const SYSTEMTIME utcTime = ToSystemTime(FileTimeToCivil(utc));
  SYSTEMTIME local{};
  if (!::SystemTimeToTzSpecificLocalTime(nullptr, &utcTime, &local)) return FileTimeToCivil(utc);
  return FromSystemTime(local);
}

FileTime LocalToUtc(const CivilTime& local) {
  const SYSTEMTIME localTime = ToSystemTime(local);
  SYSTEMTIME utc{};
  if (!::TzSpecificLocalTimeToSystemTime(nullptr, &localTime, &utc)) return CivilToFileTime(local);
  return CivilToFileTime(FromSystemTime(utc));
}

FileTime NowUtc() {
  FILETIME ft;
  ::GetSystemTimeAsFileTime(&ft);
  return FromFiletime(ft);
}

}  // namespace vx
