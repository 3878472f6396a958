/*
 * Checks by table that FormatDateText writes year-month-day, a space, the half-day designator and,
 * right behind it, a two-digit twelve-hour time. Hours 0 and 12 both show 12, hour 13 shows 01,
 * and the designator changes at noon. With empty designators the time follows the space directly,
 * and the given separator replaces the colon.
 */
#include "window/date_text.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

struct DateCase {
  CivilTime Local;
  TimeDesignators Designators;
  const char* Expected;
};

const TimeDesignators kAmPm{"AM", "PM", ":"};

TEST(DateText, TwelveHourClockWithLocaleDesignators) {
  const DateCase cases[] = {
      {{2024, 3, 5, 0, 7}, kAmPm, "2024-03-05 AM12:07"},  // midnight hour shows 12
      {{2024, 3, 5, 9, 30}, kAmPm, "2024-03-05 AM09:30"},
      {{2024, 3, 5, 11, 59}, kAmPm, "2024-03-05 AM11:59"},
      {{2024, 3, 5, 12, 0}, kAmPm, "2024-03-05 PM12:00"},  // noon is after noon
      {{2024, 3, 5, 13, 5}, kAmPm, "2024-03-05 PM01:05"},
      {{2024, 12, 31, 23, 30}, kAmPm, "2024-12-31 PM11:30"},
      {{1899, 12, 30, 0, 0}, kAmPm, "1899-12-30 AM12:00"},
      // Designators and separator are taken as given, multi-byte ones included.
      {{2024, 3, 5, 14, 45},
       {"\xbf\xc0\xc0\xfc", "\xbf\xc0\xc8\xc4", ":"},
       "2024-03-05 \xbf\xc0\xc8\xc4"
       "02:45"},
      {{2024, 3, 5, 8, 1}, {"", "", "."}, "2024-03-05 08.01"},
  };
  for (const DateCase& c : cases) {
    EXPECT_EQ(FormatDateText(c.Local, c.Designators), c.Expected) << c.Expected;
  }
}

}  // namespace
}  // namespace vx
