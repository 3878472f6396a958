#pragma once
// Points in time as the file system keeps them: 100-ns ticks since
// 1601-01-01 00:00 UTC (the Windows FILETIME scale), plus calendar helpers.
#include <cstdint>

namespace vx {

using FileTime = std::int64_t;

inline constexpr FileTime kTicksPerSecond = 10'000'000;
inline constexpr FileTime kTicksPerMinute = 60 * kTicksPerSecond;

// A calendar date and wall-clock time without a zone.
struct CivilTime {
  int Year = 1601;
  int Month = 1;
  int Day = 1;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  bool operator==(const CivilTime&) const = default;
};

// Proleptic Gregorian arithmetic; no zone is applied.
FileTime CivilToFileTime(const CivilTime& civil);
CivilTime FileTimeToCivil(FileTime time);

// Drops seconds and fractions (rounds towards the past).
FileTime CutToMinute(FileTime time);

// The Unix epoch on this scale, for hosts that count seconds from 1970.
inline constexpr FileTime kUnixEpochTicks = 116444736000000000LL;

inline FileTime FromUnixTime(std::int64_t seconds, std::int64_t nanoseconds = 0) {
  return kUnixEpochTicks + seconds * kTicksPerSecond + nanoseconds / 100;
}

struct UnixTime {
  std::int64_t Seconds = 0;
  std::int64_t Nanoseconds = 0;  // 0 to 999,999,999 also before 1970
};
inline UnixTime ToUnixTime(FileTime time) {
  const FileTime since = time - kUnixEpochTicks;
  FileTime seconds = since / kTicksPerSecond;
  FileTime rest = since % kTicksPerSecond;
  if (rest < 0) {
    rest += kTicksPerSecond;
    --seconds;
  }
  return {seconds, rest * 100};
}

// 1899-12-30 00:00 GMT: the date of a reply without a usable Last-Modified.
FileTime ZeroDateTime();

}  // namespace vx
