/*
 * Turns the finished tally into the counts, lists and chart days that the reports print, and
 * writes times as UTC text. Summarize makes one pass over the desks, adding each to the chart by
 * its day marks and then, by its latest state, to either the window's counts or the stale list;
 * after the pass it names and orders the results. The window is measured back from the newest
 * report and not from the clock, so old logs can be summed up at any time.
 */
#include "census/summary.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>

#include "sys/number_text.h"

namespace vx::publish::census {
namespace {

DeskRow RowOf(const CensusTally& tally, std::uint64_t id, const DeskAt& at) {
  // The values stand in the order of DeskRow's fields, so the two must change together.
  return {IdText(id),        at.Time,
          at.Sequence,       tally.Versions()[at.Version],
          RingName(at.Ring), at.Bucket ? std::to_string(*at.Bucket) : std::string("-"),
          to_string(at.Last)};
}

// Versions compare part by part as numbers: 1.10 is newer than 1.9.
std::vector<std::uint64_t> VersionParts(std::string_view version) {
  std::vector<std::uint64_t> parts;
  for (;;) {
    const std::size_t dot = version.find('.');
    parts.push_back(ParseDecimal(version.substr(0, dot)).value_or(0));
    if (dot == std::string_view::npos) return parts;
    version.remove_prefix(dot + 1);
  }
}

// 1.10 gives {1, 10}, which is greater than {1, 9}. When one list starts with the whole of the
// other, the longer is greater, so 1.2.0 sorts before 1.2.
bool NewerVersion(const std::string& a, const std::string& b) { return VersionParts(a) > VersionParts(b); }

std::vector<std::pair<std::uint64_t, std::size_t>> NewestFirst(
    const std::map<std::uint64_t, std::size_t>& m) {
  // A map runs from its lowest key, so reading it backwards puts the highest sequence first.
  return {m.rbegin(), m.rend()};
}

}  // namespace

std::string UtcDayText(std::int64_t time) {
  // Civil date of a day count (the inverse of UtcSeconds).
  const std::int64_t z =
      (time >= 0 ? time / kSecondsPerDay : (time - kSecondsPerDay + 1) / kSecondsPerDay) + 719468;
  // For day 20804, z is 740272, era 5, doe 9787, yoe 26, doy 291 and mp 9, which gives 2026-12-17.
  // mp counts months from March, so January and February fall in the next calendar year.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(year), static_cast<int>(month),
                static_cast<int>(day));
  return text;
}

std::string UtcTimeText(std::int64_t time) {
  // The remainder of a negative time is zero or negative; adding a day and taking it again turns
  // -1 into 86399, which is 23:59:59.
  const std::int64_t second = ((time % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay;
  char text[16];
  std::snprintf(text, sizeof text, " %02d:%02d:%02d", static_cast<int>(second / 3600),
                static_cast<int>(second / 60 % 60), static_cast<int>(second % 60));
  return UtcDayText(time) + text;
}

CensusSummary Summarize(const CensusTally& tally, int days) {
  CensusSummary summary;
  summary.Lines = tally.Counts();
  summary.Days = days;
  // Without a report there is no time to measure the window from, so only the line counts and Days
  // are filled.
  if (!tally.Newest()) return summary;
  summary.Newest = *tally.Newest();
  // The window holds the lines of the last `days` times 24 hours, up to the newest.
  const std::int64_t windowStart = summary.Newest - static_cast<std::int64_t>(days) * kSecondsPerDay;
  const std::int32_t lastDay = static_cast<std::int32_t>(summary.Newest / kSecondsPerDay);
  // The chart has whole UTC days, the window does not. With 7 days and the newest report at 10:00
  // on the 17th, the window opens at 10:00 on the 10th but the chart no earlier than the 11th, so
  // a desk last seen at noon on the 10th is counted but not charted.
  const std::int32_t firstDay = lastDay - std::min(days, kChartDays) + 1;

  std::map<std::uint64_t, std::size_t> bySequence;
  std::size_t byRing[3] = {};
  std::vector<std::size_t> byVersion(tally.Versions().size());
  std::vector<std::size_t> byLast(std::size(kDeskOutcomeWords));
  std::vector<std::map<std::uint64_t, std::size_t>> perDay(static_cast<std::size_t>(lastDay - firstDay + 1));
  for (const auto& [id, desk] : tally.Desks()) {
    for (const DayMark& mark : desk.Days) {
      if (mark.Day >= firstDay && mark.Day <= lastDay) ++perDay[mark.Day - firstDay][mark.Sequence];
    }
    const DeskAt& at = desk.At;
    if (at.Time <= windowStart) {
      summary.Stale.push_back(RowOf(tally, id, at));
      continue;
    }
    ++summary.Desks;
    ++bySequence[at.Sequence];
    ++byRing[at.Ring];
    ++byVersion[at.Version];
    ++byLast[static_cast<std::size_t>(at.Last)];
    if (IsDeskError(at.Last)) summary.InTrouble.push_back(RowOf(tally, id, at));
  }
  summary.BySequence = NewestFirst(bySequence);
  for (std::uint8_t ring : {1, 2, 0}) summary.ByRing.push_back({RingName(ring), byRing[ring]});
  for (std::size_t i = 0; i < byVersion.size(); ++i) {
    // The tally keeps versions that its desks have since left, so some may have no desk now.
    if (byVersion[i] > 0) summary.ByVersion.push_back({tally.Versions()[i], byVersion[i]});
  }
  std::sort(summary.ByVersion.begin(), summary.ByVersion.end(),
            [](const KeyCount& a, const KeyCount& b) { return NewerVersion(a.Key, b.Key); });
  for (std::size_t i = 0; i < byLast.size(); ++i) {
    if (byLast[i] > 0) summary.ByLast.push_back({kDeskOutcomeWords[i], byLast[i]});
  }
  std::sort(summary.InTrouble.begin(), summary.InTrouble.end(),
            [](const DeskRow& a, const DeskRow& b) { return a.Id < b.Id; });
  // Equal times fall back to the id, so the order does not hang on how the tally stores its desks.
  std::sort(summary.Stale.begin(), summary.Stale.end(), [](const DeskRow& a, const DeskRow& b) {
    return a.Time != b.Time ? a.Time > b.Time : a.Id < b.Id;
  });
  for (std::size_t d = 0; d < perDay.size(); ++d) {
    DayShare share;
    share.DayStart = (static_cast<std::int64_t>(firstDay) + static_cast<std::int64_t>(d)) * kSecondsPerDay;
    for (const auto& [sequence, count] : perDay[d]) share.Desks += count;
    share.BySequence = NewestFirst(perDay[d]);
    summary.Chart.push_back(std::move(share));
  }
  return summary;
}

}  // namespace vx::publish::census
