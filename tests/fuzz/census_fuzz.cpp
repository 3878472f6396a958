// Access-log lines and the desk's report header on any bytes: no crash, no
// report accepted that would not be written again byte for byte, and the
// tally never counts a line twice.
//   The input is split at LF into log lines, read as one file would be
//   (its first line decides W3C or not); each line is also read as a bare
//   header value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "census/log_line.h"
#include "census/summary.h"
#include "census/tally.h"
#include "core/desk_report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vx::publish::census;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  LogLineReader reader;
  CensusTally tally;
  std::uint64_t lines = 0;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (const auto report = vx::ParseDeskReport(line)) {
      // What reads back is a report as written, in some field order.
      const auto again = vx::ParseDeskReport(vx::FormatDeskReport(*report));
      if (!again || vx::FormatDeskReport(*again) != vx::FormatDeskReport(*report)) std::abort();
    }
    const LogLine read = reader.Read(line);
    if (read.Kind == LineKind::Report && read.Report.empty()) std::abort();
    tally.Take(read);
    ++lines;
  }
  const LineCounts& counts = tally.Counts();
  if (counts.Lines != lines || counts.Reports + counts.WithoutReport + counts.Malformed != lines)
    std::abort();
  const CensusSummary summary = Summarize(tally, 7);
  if (summary.Desks + summary.Stale.size() != tally.Desks().size()) std::abort();
  return 0;
}
