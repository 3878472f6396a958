/*
 * Maps calendar time to ticks and back by way of a day count from 1970, shifted by 134,774 days to
 * the 1601 start. Fractions of a second are dropped on the way to calendar form. The divisions
 * that split a tick count round down, so times before 1601 still get a time of day from 00:00:00
 * to 23:59:59.
 */
#include "sys/file_time.h"

namespace vx {
namespace {

// Days from 1970-01-01 to the given date (Howard Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years start in March here, so the leap day comes last: 1970-01-01 counts as day 306 of year
  // 1969, and the result is 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // `mp` counts from March: 0 is March, 10 is January of the next calendar year, which the line
  // below adds.
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

constexpr std::int64_t kSecondsPerDay = 86400;
// 1601-01-01 is 134774 days before 1970-01-01.
constexpr std::int64_t kDaysFrom1601To1970 = 134774;

// Rounds down where `/` rounds towards zero: -1 by 60 gives -1, not 0. Expects a positive `b`
// here, as its callers pass.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

FileTime CivilToFileTime(const CivilTime& c) {
  const std::int64_t days =
      DaysFromCivil(c.Year, static_cast<unsigned>(c.Month), static_cast<unsigned>(c.Day)) +
      kDaysFrom1601To1970;
  const std::int64_t seconds = days * kSecondsPerDay + c.Hour * 3600 + c.Minute * 60 + c.Second;
  return seconds * kTicksPerSecond;
}

CivilTime FileTimeToCivil(FileTime time) {
  const std::int64_t seconds = FloorDiv(time, kTicksPerSecond);
  const std::int64_t days = FloorDiv(seconds, kSecondsPerDay);
  // For one tick before 1601, `seconds` and `days` are both -1 and `rest` is 86399: 23:59:59 on
  // 1600-12-31.
  const std::int64_t rest = seconds - days * kSecondsPerDay;
  CivilTime c;
  CivilFromDays(days - kDaysFrom1601To1970, c.Year, c.Month, c.Day);
  c.Hour = static_cast<int>(rest / 3600);
  c.Minute = static_cast<int>(rest % 3600 / 60);
  c.Second = static_cast<int>(rest % 60);
  return c;
}

FileTime CutToMinute(FileTime time) { return FloorDiv(time, kTicksPerMinute) * kTicksPerMinute; }

FileTime ZeroDateTime() { return CivilToFileTime({1899, 12, 30, 0, 0, 0}); }

}  // namespace vx
