/*
 * Joins a zero-padded date, the locale's designator and a 12-hour time into one string.
 */
#include "window/date_text.h"

#include <cstdio>

namespace vx {
namespace {

std::string TwoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

}  // namespace

std::string FormatDateText(const CivilTime& local, const TimeDesignators& designators) {
  char date[32];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d ", local.Year, local.Month, local.Day);
  const bool beforeNoon = local.Hour < 12;
  // Hours 0 and 12 both leave remainder 0 and show as 12: 00:05 reads 12:05, 13:05 reads 01:05.
  const int hour12 = local.Hour % 12 == 0 ? 12 : local.Hour % 12;
  return date + (beforeNoon ? designators.Am : designators.Pm) + TwoDigits(hour12) + designators.Separator +
         TwoDigits(local.Minute);
}

}  // namespace vx
