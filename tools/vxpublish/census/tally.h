#pragma once
// The fleet as the logs show it: every desk once, at its newest line, and
// for the chart the publication each desk held on each of its last days.
// Lines may come in any order, from any number of files: a line older
// than the one a desk is already held at changes nothing but the day it
// fell on. Memory grows with the desks (and at most kChartDays marks per
// desk), never with the lines read.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "census/log_line.h"
#include "core/desk_report.h"

namespace vx::publish::census {

inline constexpr int kChartDays = 31;
inline constexpr std::int64_t kSecondsPerDay = 86400;

// One desk at its newest line.
struct DeskAt {
  std::int64_t Time = 0;
  std::uint64_t Sequence = 0;
  std::optional<int> Bucket;
  std::uint32_t Version = 0;  // index into CensusTally::Versions
  std::uint8_t Ring = 0;      // 0 "-", 1 early, 2 late
  DeskOutcome Last = DeskOutcome::None;
};

// The publication a desk held at its newest line of one UTC day.
struct DayMark {
  std::int32_t Day = 0;  // days since 1970-01-01
  std::int64_t Time = 0;
  std::uint64_t Sequence = 0;
};

struct LineCounts {
  std::uint64_t Lines = 0;
  std::uint64_t Reports = 0;
  std::uint64_t WithoutReport = 0;  // requests without the header, comments, blank lines
  std::uint64_t Malformed = 0;      // lines or reports that do not read
};

class CensusTally {
 public:
  // One line as read; its report, when it has one, counts for its desk.
  void Take(const LogLine& line);
  void Add(const DeskReport& report, std::int64_t time);

  const LineCounts& Counts() const { return counts_; }
  // The newest time of any report; nullopt before the first.
  std::optional<std::int64_t> Newest() const { return newest_; }
  struct Desk {
    DeskAt At;
    std::vector<DayMark> Days;  // newest day last, at most kChartDays
  };
  // By the id's 64-bit value.
  const std::unordered_map<std::uint64_t, Desk>& Desks() const { return desks_; }
  const std::vector<std::string>& Versions() const { return versions_; }

 private:
  std::uint32_t VersionIndex(const std::string& version);
  static void MarkDay(std::vector<DayMark>& days, std::int64_t time, std::uint64_t sequence);

  LineCounts counts_;
  std::optional<std::int64_t> newest_;
  std::unordered_map<std::uint64_t, Desk> desks_;
  std::vector<std::string> versions_;
};

// "-", "early", "late".
const char* RingName(std::uint8_t ring);
// 16 hex digits of an id's value.
std::string IdText(std::uint64_t id);

}  // namespace vx::publish::census
