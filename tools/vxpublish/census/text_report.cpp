/*
 * Prints a finished census summary as plain text for a terminal. WriteTextReport writes the line
 * counts first and stops there when no report was found. Otherwise it goes on to the shares by
 * publication, ring, version and last run, then the desks in trouble and the stale ones. Share and
 * Row keep percentages and desk lines alike across the sections.
 */
#include "census/text_report.h"

#include <cstdio>
#include <string>

namespace vx::publish::census {
namespace {

// A `whole` of zero cannot be divided by, so it gives "0.0%"; 1 of 3 gives "33.3%".
std::string Share(std::size_t part, std::size_t whole) {
  if (whole == 0) return "0.0%";
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

void Counts(const char* title, const std::vector<KeyCount>& counts, std::size_t whole, std::ostream& out) {
  out << title << ":\n";
  for (const KeyCount& count : counts)
    out << "  " << count.Key << "  " << count.Desks << " desks  " << Share(count.Desks, whole) << "\n";
}

void Row(const DeskRow& row, std::ostream& out) {
  out << "  " << row.Id << "  " << row.Last << "  seq " << row.Sequence << "  v" << row.Version << "  ring "
      << row.Ring << "  bucket " << row.Bucket << "  seen " << UtcTimeText(row.Time) << "\n";
}

}  // namespace

void WriteTextReport(const CensusSummary& summary, std::ostream& out) {
  const LineCounts& lines = summary.Lines;
  out << "lines: " << lines.Lines << " read, " << lines.Reports << " with a desk report, "
      << lines.WithoutReport << " without, " << lines.Malformed << " malformed (skipped)\n";
  // A Newest of 0 is taken as no report at all, so the sections below, which would hold no desks,
  // are left out.
  if (summary.Newest == 0) {
    out << "no desk report found: is the header in the log format (docs/census.md)?\n";
    return;
  }
  out << "as of " << UtcTimeText(summary.Newest) << " UTC: " << summary.Desks << " desks seen in the last "
      << summary.Days << " days, " << summary.Stale.size() << " stale\n";
  out << "by publication (sequence):\n";
  for (const auto& [sequence, desks] : summary.BySequence)
    out << "  " << sequence << "  " << desks << " desks  " << Share(desks, summary.Desks) << "\n";
  Counts("by ring", summary.ByRing, summary.Desks, out);
  Counts("by version", summary.ByVersion, summary.Desks, out);
  Counts("by last run", summary.ByLast, summary.Desks, out);
  out << "desks in trouble: " << summary.InTrouble.size() << "\n";
  for (const DeskRow& row : summary.InTrouble) Row(row, out);
  out << "stale desks (seen before the last " << summary.Days << " days): " << summary.Stale.size() << "\n";
  // With 53 stale desks, 50 rows are followed by "... and 3 more"; with exactly 50 that last line
  // is left out.
  for (std::size_t i = 0; i < summary.Stale.size() && i < kStaleShown; ++i) Row(summary.Stale[i], out);
  if (summary.Stale.size() > kStaleShown)
    out << "  ... and " << summary.Stale.size() - kStaleShown << " more (--json lists them all)\n";
}

}  // namespace vx::publish::census
