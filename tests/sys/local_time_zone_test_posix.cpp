/*
 * Sets the TZ variable for one case at a time and checks UtcToLocal and LocalToUtc against
 * written-out times in both directions.
 */
#include <stdlib.h>
#include <time.h>

#include <gtest/gtest.h>

#include <string>

#include "sys/local_time.h"

// The host conversions under fixed zones, so zone and daylight-saving faults
// show whatever zone the machine runs in.

namespace vx {
namespace {

// Swaps the process-wide TZ and puts it back on destruction; tzset makes the C library reread it
// each time.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    // The old value is copied because setenv may invalidate the pointer. hadOld_ tells an unset TZ
    // from an empty one.
    if (const char* old = ::getenv("TZ")) saved_ = old, hadOld_ = true;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneScope() {
    if (hadOld_) {
      ::setenv("TZ", saved_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::string saved_;
  bool hadOld_ = false;
};

TEST(LocalTimeZones, OffsetsFollowTheZoneAndDaylightSaving) {
  struct Case {
    const char* zone;
    CivilTime utc;
    CivilTime local;
  };
  // POSIX offsets count westward, so KST-9 is nine hours ahead of UTC: 20:30 becomes 05:30 the
  // next day.
  const Case cases[] = {
      {"KST-9", {2026, 12, 15, 20, 30, 0}, {2026, 12, 16, 5, 30, 0}},
      {"CET-1CEST,M3.5.0,M10.5.0/3", {2026, 1, 10, 12, 0, 0}, {2026, 1, 10, 13, 0, 0}},
      {"CET-1CEST,M3.5.0,M10.5.0/3", {2026, 7, 10, 12, 0, 0}, {2026, 7, 10, 14, 0, 0}},
      {"EST5EDT,M3.2.0,M11.1.0", {2026, 1, 1, 3, 0, 0}, {2025, 12, 31, 22, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    ZoneScope zone(c.zone);
    EXPECT_EQ(UtcToLocal(CivilToFileTime(c.utc)), c.local);
    EXPECT_EQ(LocalToUtc(c.local), CivilToFileTime(c.utc));
  }
}

}  // namespace
}  // namespace vx
