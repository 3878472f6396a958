#pragma once
// What the census reports, as of the newest line read: the desks seen in
// the last `days` days, counted by publication, ring, version and last
// outcome; the desks whose last run ended in trouble; the desks seen only
// before the window (stale); and for the chart, each publication's share
// of the desks seen on each day of the window (at most kChartDays).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "census/tally.h"

namespace vx::publish::census {

struct KeyCount {
  std::string Key;
  std::size_t Desks = 0;
};

struct DeskRow {
  std::string Id;
  std::int64_t Time = 0;
  std::uint64_t Sequence = 0;
  std::string Version;
  std::string Ring;
  std::string Bucket;  // "-" when none
  std::string Last;
};

struct DayShare {
  std::int64_t DayStart = 0;  // seconds since 1970, UTC midnight
  std::size_t Desks = 0;
  std::vector<std::pair<std::uint64_t, std::size_t>> BySequence;  // newest publication first
};

struct CensusSummary {
  LineCounts Lines;
  std::int64_t Newest = 0;  // the newest line's time; 0 when no report was read
  int Days = 7;
  std::size_t Desks = 0;                                          // in the window
  std::vector<std::pair<std::uint64_t, std::size_t>> BySequence;  // newest publication first
  std::vector<KeyCount> ByRing;                                   // early, late, -
  std::vector<KeyCount> ByVersion;                                // newest version first
  std::vector<KeyCount> ByLast;                                   // in the order of the outcome words
  std::vector<DeskRow> InTrouble;  // window desks whose last run ended in trouble, by id
  std::vector<DeskRow> Stale;      // seen only before the window, newest first
  std::vector<DayShare> Chart;     // oldest day first
};

CensusSummary Summarize(const CensusTally& tally, int days);

// "2026-12-17 10:00:00" (UTC) and "2026-12-17".
std::string UtcTimeText(std::int64_t time);
std::string UtcDayText(std::int64_t time);

}  // namespace vx::publish::census
