/*
 * Keeps each desk's latest state and its marks by day, from log lines taken in any order of time.
 * Take counts a line as without report, malformed or a report, and passes reports to Add, which
 * updates the newest time, the desk's day marks and, unless the line is older than the state kept,
 * that state. Versions are stored once, and desks hold an index into that list.
 */
#include "census/tally.h"

#include <algorithm>

#include "sys/number_text.h"

namespace vx::publish::census {
namespace {

// Summarize uses these codes as indexes into byRing, so a further code needs a larger array there.
std::uint8_t RingCode(const std::string& ring) {
  if (ring == "early") return 1;
  if (ring == "late") return 2;
  return 0;
}

// Rounds down before 1970 too: a time of -1 is day -1, where plain division would give day 0.
std::int32_t DayOf(std::int64_t time) {
  return static_cast<std::int32_t>(time >= 0 ? time / kSecondsPerDay
                                             : (time - kSecondsPerDay + 1) / kSecondsPerDay);
}

}  // namespace

const char* RingName(std::uint8_t ring) {
  switch (ring) {
    case 1:
      return "early";
    case 2:
      return "late";
    default:
      return "-";
  }
}

std::string IdText(std::uint64_t id) {
  std::uint8_t bytes[8];
  // The highest byte goes first and leading zeros stay, so sorting ids as text sorts them by
  // number.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(id >> (56 - 8 * i));
  return EncodeHex(bytes, sizeof bytes);
}

void CensusTally::Take(const LogLine& line) {
  ++counts_.Lines;
  if (line.Kind == LineKind::NoReport) {
    ++counts_.WithoutReport;
    return;
  }
  const std::optional<DeskReport> report = ReportOf(line);
  if (!report) {
    ++counts_.Malformed;
    return;
  }
  ++counts_.Reports;
  Add(*report, line.Time);
}

std::uint32_t CensusTally::VersionIndex(const std::string& version) {
  // A fleet runs a handful of versions: a look along the list is the fastest.
  for (std::size_t i = versions_.size(); i-- > 0;) {
    if (versions_[i] == version) return static_cast<std::uint32_t>(i);
  }
  versions_.push_back(version);
  return static_cast<std::uint32_t>(versions_.size() - 1);
}

void CensusTally::MarkDay(std::vector<DayMark>& days, std::int64_t time, std::uint64_t sequence) {
  const std::int32_t day = DayOf(time);
  // The search relies on days being sorted with one mark a day, which the insert at this place
  // keeps so.
  const auto at = std::lower_bound(days.begin(), days.end(), day,
                                   [](const DayMark& mark, std::int32_t d) { return mark.Day < d; });
  if (at != days.end() && at->Day == day) {
    if (time >= at->Time) *at = {day, time, sequence};
    return;
  }
  // A day older than every one kept, with the marks full, would fall off at once.
  if (at == days.begin() && days.size() >= static_cast<std::size_t>(kChartDays)) return;
  days.insert(at, {day, time, sequence});
  if (days.size() > static_cast<std::size_t>(kChartDays)) days.erase(days.begin());
}

void CensusTally::Add(const DeskReport& report, std::int64_t time) {
  const auto id = ParseHex(report.Id);
  if (!id) return;
  if (!newest_ || time > *newest_) newest_ = time;
  auto [entry, added] = desks_.try_emplace(*id);
  Desk& desk = entry->second;
  // Comes before the return below, so that an older line still marks its day.
  MarkDay(desk.Days, time, report.Sequence);
  // At equal times the line taken last wins, as in MarkDay.
  if (!added && time < desk.At.Time) return;
  desk.At.Time = time;
  desk.At.Sequence = report.Sequence;
  desk.At.Bucket = report.Bucket;
  desk.At.Version = VersionIndex(report.Version);
  desk.At.Ring = RingCode(report.Ring);
  desk.At.Last = report.Last;
}

}  // namespace vx::publish::census
