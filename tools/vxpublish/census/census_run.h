#pragma once
// The fleet census over a set of access logs (plain or gzip, any number, any
// order; the log lines to add: docs/census.md), reported as of the newest
// line: the text report on `out`, or with Json one JSON object; with an
// HtmlFile also the page written there. Files that cannot be read are named
// on `err` and the rest still counted. Returns 0 when done, 1 when a file
// could not be read or the page not written (the report is still printed).
// The command line that fills a request: commands/census_command.h.
#include <ostream>
#include <string>
#include <vector>

namespace vx::publish::census {

inline constexpr int kDefaultDays = 7;
// A year and a half of daily logs is the longest window that makes sense.
inline constexpr int kMaxDays = 3660;

struct CensusRequest {
  std::vector<std::string> Logs;
  int Days = kDefaultDays;  // 1 to kMaxDays
  bool Json = false;
  std::string HtmlFile;  // "" for no page
};

int RunCensus(const CensusRequest& request, std::ostream& out, std::ostream& err);

}  // namespace vx::publish::census
